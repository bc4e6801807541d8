// Row order from the descriptor's origin bits.
#include "image/pixel_row_cursor.h"

namespace morvidex {

PixelRowCursor::PixelRowCursor(const Picture& image)
    : pixels_(image.heldAsIndices() ? image.indices.get() : image.pixels.data()),
      indexKeys_(image.heldAsIndices() ? image.indexKeys.data() : nullptr),
      transparent_(image.transparent.get()),
      width_(image.width),
      height_(image.height),
      bottomUp_(image.bottomUp),
      rightToLeft_(image.rightToLeft) {}

PixelRow PixelRowCursor::rowAt(uint16_t r) const {
    const size_t storedRow = bottomUp_ ? height_ - 1u - r : r;
    const size_t pixelBytes = indexKeys_ != nullptr ? 1 : 3;
    const size_t rowBytes = size_t{width_} * pixelBytes;
    PixelRow row;
    row.width = width_;
    row.first = pixels_ + storedRow * rowBytes;
    row.step = static_cast<ptrdiff_t>(pixelBytes);
    row.indexKeys = indexKeys_;
    if (transparent_ != nullptr) {
        row.transparent = transparent_ + storedRow * width_;
    }
    if (rightToLeft_ && width_ > 0) {
        row.first += rowBytes - pixelBytes;
        row.step = -row.step;
        if (row.transparent != nullptr) {
            row.transparent += width_ - 1;
        }
    }
    return row;
}

}  // namespace morvidex
