// How a picture's pixels become palette numbers, the stage between the palette decisions and
// every encoder: by the picture's own colour table, or by a given palette. Each encoder
// (rows, runs, compiled code, planes) reads the numbers a line at a time or as a whole block;
// none of them looks at colours.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>

#include "image/colour_key.h"
#include "image/colour_table.h"
#include "image/pixel_row_cursor.h"
#include "palette/palette_index.h"

namespace morvidex {

// By the picture's own table: black 0 unless it is a colour of the table (opaque black kept
// apart from transparent pixels), any other colour the offset plus its position.
struct OwnColours {
    const ColourTable& table;
    uint8_t offset = 1;
    bool blackIsColour = false;
};

// By a given palette: the first number plus the entry of the colour's 6-bit value.
struct GivenPalette {
    const PaletteIndex& index;
    uint16_t first = 0;
};

using NumberingMode = std::variant<OwnColours, GivenPalette>;

// The numbering of one include. Transparent pixels, by the key colour or, where `byFlags`, by
// the picture's transparency flags, take `transparentNumber`. Every colour has its number and
// every number fits a byte: the run checks both before it numbers.
struct Numbering {
    NumberingMode mode;
    std::optional<ColourKey> transparentKey = {};
    uint8_t transparentNumber = 0;
    bool byFlags = false;
};

// What the flags of transparent pixels decide in this mode: opaque black is a colour of the
// table, or a palette numbers every pixel.
inline bool numbersByFlags(const NumberingMode& mode) {
    const auto* own = std::get_if<OwnColours>(&mode);
    return own == nullptr || own->blackIsColour;
}

// Numbers pixels. A small direct-mapped cache in front of the numbering answers nearly every
// pixel with one comparison, whatever order the colours come in. One a thread.
class PixelNumberer {
  public:
    explicit PixelNumberer(const Numbering& numbering) : numbering_(numbering) {
        cacheKeys_.fill(kNoColourKey);
    }

    uint8_t numberOf(ColourKey key) {
        const uint32_t slot = slotOfKey<kCacheBits>(key);
        if (cacheKeys_[slot] != key) [[unlikely]] {
            cacheKeys_[slot] = key;
            cacheNumbers_[slot] = lookUp(key);
        }
        return cacheNumbers_[slot];
    }

    // The numbers of a row's pixels, in its order, into `out` (row.width of them). This is
    // where a pixel's transparency flag is read, for every encoder.
    void numberRow(const PixelRow& row, uint8_t* out);

    const Numbering& numbering() const { return numbering_; }

  private:
    static constexpr uint32_t kCacheBits = 13;

    uint8_t lookUp(ColourKey key) const;

    const Numbering& numbering_;
    std::array<ColourKey, size_t{1} << kCacheBits> cacheKeys_;
    std::array<uint8_t, size_t{1} << kCacheBits> cacheNumbers_{};
    // The number of each index of the last indexed picture's rows, and its keys.
    const ColourKey* indexKeys_ = nullptr;
    std::array<uint8_t, 256> indexNumbers_{};
};

}  // namespace morvidex
