// Walks an image's rows in output order: top row first, each row left to right.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/picture.h"

namespace morvidex {

// One row in output order: pixel i is at first + i * step (step is -3 for a row stored
// right to left). Where `indexKeys` is set the pixels are indices, a byte each, and index k
// shows as indexKeys[k].
struct PixelRow {
    const uint8_t* first = nullptr;
    ptrdiff_t step = 3;
    uint16_t width = 0;
    // The row's transparency flags, in the same order (flagStep() apart); null when none.
    const uint8_t* transparent = nullptr;
    const ColourKey* indexKeys = nullptr;

    const uint8_t* pixel(uint16_t i) const { return first + static_cast<ptrdiff_t>(i) * step; }
    ColourKey keyAt(uint16_t i) const {
        return indexKeys != nullptr ? indexKeys[*pixel(i)] : keyOf(pixel(i));
    }
    // The distance between the flags of pixels one step apart.
    ptrdiff_t flagStep() const { return indexKeys != nullptr ? step : step / 3; }
};

class PixelRowCursor {
  public:
    explicit PixelRowCursor(const Picture& image);

    bool atEnd() const { return row_ >= height_; }
    uint16_t rowNumber() const { return static_cast<uint16_t>(row_); }
    PixelRow row() const { return rowAt(static_cast<uint16_t>(row_)); }
    void advance() { ++row_; }

    // Row r in output order, counted from 0. Rows stored bottom-up give the last stored row
    // first.
    PixelRow rowAt(uint16_t r) const;

  private:
    const uint8_t* pixels_;
    const ColourKey* indexKeys_;
    const uint8_t* transparent_;
    uint16_t width_;
    uint32_t height_;
    bool bottomUp_;
    bool rightToLeft_;
    uint32_t row_ = 0;
};

}  // namespace morvidex
