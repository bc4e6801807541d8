// One planned line as lines of text in a row spelling: the prefix, the values and their
// separators, a break once a line reaches the spelling's limit, the line end. The serial
// writer and the line pipeline both format lines through this file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "image/colour_table.h"
#include "output/line_plan.h"
#include "output/row_spelling.h"
#include "palette/palette_index.h"

namespace morvidex {

// What the rows held that the byte data lines cannot say exactly.
struct PixelBlockStats {
    uint64_t missingPixels = 0;    // colours left out of a full table, written as 0
    PixelPlace firstMissing;       // where the first of them stands, in output order
    uint64_t oversizedValues = 0;  // values above 255

    // Adds the stats of rows that come after these.
    void add(const PixelBlockStats& later);
};

// How the rows number colours: by the image's own table (black 0 unless it is a colour of
// the table, any other colour the offset plus its position) or by a given palette (the offset plus
// the entry of the colour's 6-bit value). Transparent pixels, by key colour or, where `flagsCount`,
// by their flags, take `transparentNumber`.
struct PixelNumbering {
    const ColourTable* table = nullptr;
    const PaletteIndex* palette = nullptr;
    uint16_t offset = 1;
    std::optional<ColourKey> transparentKey = {};
    uint16_t transparentNumber = 0;
    bool flagsCount = false;
    bool blackIsColour = false;  // by the table: opaque black is numbered as its colour
    // No value written is larger: it bounds the room a row needs.
    uint16_t largest = kLargestValue;
};

// Turns pixels into the values written. A small direct-mapped cache in front of the numbering
// answers nearly every pixel with one comparison, whatever order the colours come in.
class PixelValueLookup {
  public:
    static constexpr uint16_t kMissing = 0xFFFF;

    explicit PixelValueLookup(const PixelNumbering& numbering) : numbering_(numbering) {
        cacheKeys_.fill(kNoColourKey);
    }

    uint16_t valueOf(ColourKey key) {
        const uint32_t slot = slotOfKey<kCacheBits>(key);
        if (cacheKeys_[slot] != key) [[unlikely]] {
            cacheKeys_[slot] = key;
            cacheValues_[slot] = lookUp(key);
        }
        return cacheValues_[slot];
    }

    const PixelNumbering& numbering() const { return numbering_; }

  private:
    static constexpr uint32_t kCacheBits = 13;

    uint16_t lookUp(ColourKey key) const {
        if (key == numbering_.transparentKey) {
            return numbering_.transparentNumber;
        }
        if (numbering_.palette != nullptr) {
            const uint16_t entry = numbering_.palette->find(rgb6Of(key));
            return entry == PaletteIndex::kNone ? kMissing
                                                : static_cast<uint16_t>(numbering_.offset + entry);
        }
        if (key == 0 && !numbering_.blackIsColour) {
            return 0;
        }
        const auto position = numbering_.table->findColour(key);
        return position ? static_cast<uint16_t>(numbering_.offset + *position) : kMissing;
    }

    const PixelNumbering& numbering_;
    std::array<ColourKey, size_t{1} << kCacheBits> cacheKeys_;
    std::array<uint16_t, size_t{1} << kCacheBits> cacheValues_{};
};

// The values a planned line's pixels are written as, in order.
void lineNumbers(const PlannedLine& line, PixelValueLookup& lookup, std::vector<uint16_t>& values);

// A row spelling laid out for the formatter: every text it writes is copied by one store of
// fixed width, and only the pointer moves by the text's real length.
class RowFormatter {
  public:
    explicit RowFormatter(const RowSpelling& spelling);

    // The most bytes one line of this many pixels can take, no value in it above `largest`.
    size_t maxLineBytes(size_t length, uint16_t largest = kLargestValue) const;

    // Formats one planned line, from its prefix to its final line end, at `out`, which has
    // room for maxLineBytes (a few bytes past the line's end may be overwritten); returns the
    // end.
    char* format(const PlannedLine& line, PixelValueLookup& lookup, char* out,
                 PixelBlockStats& stats) const;

    // The same for values given as they are (a sprite's runs, say): room for maxLineBytes of
    // values.size() is needed.
    char* formatNumbers(std::span<const uint16_t> values, char* out) const;

  private:
    template <bool kFlags>
    char* formatValues(const PlannedLine& line, PixelValueLookup& lookup, char* out,
                       PixelBlockStats& stats) const;

    std::array<char, 8> prefix_{};
    std::array<char, 8> lineEnd_{};
    std::array<char, 16> lineBreak_{};  // the line end, then the next line's prefix
    uint32_t prefixLength_;
    uint32_t lineEndLength_;
    uint32_t lineBreakLength_;
    uint32_t separatorLength_;
    uint32_t lineLimit_;
    const NumberTexts& numbers_;
};

}  // namespace morvidex
