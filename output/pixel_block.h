// The pixel block: every row in output order as data lines of decimal palette numbers, with
// long rows broken once a line reaches kLineLimit characters.
#pragma once

#include <cstdint>

#include "image/colour_table.h"
#include "image/pixel_row_cursor.h"
#include "image/tga_image.h"
#include "output/include_writer.h"

namespace morvidex {

inline constexpr uint16_t kLineLimit = 240;

// What the block held that the byte data lines cannot say exactly.
struct PixelBlockStats {
    uint64_t missingPixels = 0;  // colours left out of a full table, written as 0
    uint16_t firstMissingX = 0;  // the first of them, in output order
    uint16_t firstMissingY = 0;
    uint64_t oversizedValues = 0;  // values above 255

    void add(const PixelBlockStats& later);
};

// Turns pixels into the values written: 0 for black, indexOffset + palette position otherwise.
class PixelValueLookup {
  public:
    static constexpr uint16_t kMissing = 0xFFFF;

    PixelValueLookup(const ColourTable& table, uint8_t indexOffset)
        : table_(table), indexOffset_(indexOffset) {}

    uint16_t valueOf(ColourKey key) {
        if (key != lastKey_) {
            lastKey_ = key;
            const auto position = table_.findColour(key);
            lastValue_ = position ? static_cast<uint16_t>(indexOffset_ + *position) : kMissing;
        }
        return lastValue_;
    }

  private:
    const ColourTable& table_;
    uint8_t indexOffset_;
    ColourKey lastKey_ = 0;
    uint16_t lastValue_ = 0;
};

// The most bytes one row of this width can take.
size_t maxRowBytes(uint16_t width);

// Formats one row, from its " db " to its final CR LF, at `out`; returns the end.
char* formatPixelRow(const PixelRow& row, uint16_t rowNumber, PixelValueLookup& lookup, char* out,
                     PixelBlockStats& stats);

// Writes all rows; nothing for an image without pixels. Leaves the column count at 0.
// Large images are formatted on several threads (`threads` 0 chooses from the image size);
// the bytes are the same for any count.
PixelBlockStats writePixelBlock(IncludeWriter& writer, const TgaImage& image,
                                const ColourTable& table, uint8_t indexOffset,
                                unsigned threads = 0);

}  // namespace morvidex
