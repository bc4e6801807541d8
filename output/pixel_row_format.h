// One image row as data lines of decimal palette numbers: " db ", the values separated by
// commas, a line break once a line reaches kLineLimit characters, CR LF at the row's end.
// The serial writer and the row pipeline both format rows through this file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/colour_table.h"
#include "image/pixel_row_cursor.h"

namespace morvidex {

inline constexpr uint16_t kLineLimit = 240;

// What the rows held that the byte data lines cannot say exactly.
struct PixelBlockStats {
    uint64_t missingPixels = 0;  // colours left out of a full table, written as 0
    uint16_t firstMissingX = 0;  // the first of them, in output order
    uint16_t firstMissingY = 0;
    uint64_t oversizedValues = 0;  // values above 255

    // Adds the stats of rows that come after these.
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

// Formats one row, from its " db " to its final CR LF, at `out` (room for maxRowBytes);
// returns the end. `rowNumber` (in output order) places the first missing pixel.
char* formatPixelRow(const PixelRow& row, uint16_t rowNumber, PixelValueLookup& lookup, char* out,
                     PixelBlockStats& stats);

}  // namespace morvidex
