// Formatting rows from a table of decimal texts.
#include "output/pixel_row_format.h"

#include <array>
#include <cstring>

#include "output/include_writer.h"

namespace morvidex {

namespace {

// Pixel values run up to kLargestValue; each entry holds the digits and their count.
constexpr size_t kDecimalCount = size_t{kLargestValue} + 1;

// A value's digits followed by a comma, stored 8 bytes wide so that one store writes them.
struct DecimalText {
    std::array<char, 8> text{};
    uint32_t length = 0;  // the digits alone
};

constexpr std::array<DecimalText, kDecimalCount> makeDecimalTable() {
    std::array<DecimalText, kDecimalCount> table{};
    for (uint32_t v = 0; v < kDecimalCount; ++v) {
        std::array<char, 4> reversed{};
        uint32_t n = v;
        uint32_t length = 0;
        do {
            reversed[length++] = kDigitTable[n % 10];
            n /= 10;
        } while (n != 0);
        for (uint32_t i = 0; i < length; ++i) {
            table[v].text[i] = reversed[length - 1 - i];
        }
        table[v].text[length] = ',';
        table[v].length = length;
    }
    return table;
}

constexpr std::array<DecimalText, kDecimalCount> kDecimalTable = makeDecimalTable();

// The value written for pixel x, counting what cannot be written exactly.
template <bool kFlags>
inline uint16_t valueAt(const PlannedLine& line, const PixelRow row, uint16_t x,
                        PixelValueLookup& lookup, PixelBlockStats& stats) {
    uint16_t value = lookup.valueOf(keyOf(row.first + x * row.step));
    if constexpr (kFlags) {
        if (row.transparent[x * (row.step / 3)] != 0) {
            value = lookup.numbering().transparentNumber;
        }
    }
    if (value == PixelValueLookup::kMissing) [[unlikely]] {
        if (stats.missingPixels++ == 0) {
            stats.firstMissing = line.placeOf(x);
        }
        value = 0;
    }
    return value;
}

template <bool kFlags>
char* formatValues(const PlannedLine& line, PixelValueLookup& lookup, char* out,
                   PixelBlockStats& stats) {
    const PixelRow row = line.pixels;
    std::memcpy(out, " db ", 4);
    out += 4;
    if (row.width == 0) {
        std::memcpy(out, "\r\n", 2);
        return out + 2;
    }
    uint32_t column = 4;  // every data line counts its 4-character prefix
    // Values above 255 come in any mix with the others: counted without a branch.
    uint32_t oversized = 0;
    const uint16_t last = static_cast<uint16_t>(row.width - 1);
    for (uint16_t x = 0; x < last; ++x) {
        const uint16_t value = valueAt<kFlags>(line, row, x, lookup, stats);
        oversized += value > 255 ? 1u : 0u;
        const DecimalText& text = kDecimalTable[value];
        std::memcpy(out, text.text.data(), 8);
        out += text.length;
        column += text.length;
        // The limit is tested after each value and before its comma.
        if (column >= kLineLimit) [[unlikely]] {
            std::memcpy(out, "\r\n db ", 6);
            out += 6;
            column = 4;
        } else {
            ++out;
            ++column;
        }
    }
    const uint16_t value = valueAt<kFlags>(line, row, last, lookup, stats);
    oversized += value > 255 ? 1u : 0u;
    stats.oversizedValues += oversized;
    const DecimalText& text = kDecimalTable[value];
    std::memcpy(out, text.text.data(), 8);
    out += text.length;
    std::memcpy(out, "\r\n", 2);
    return out + 2;
}

}  // namespace

void PixelBlockStats::add(const PixelBlockStats& later) {
    if (missingPixels == 0 && later.missingPixels != 0) {
        firstMissing = later.firstMissing;
    }
    missingPixels += later.missingPixels;
    oversizedValues += later.oversizedValues;
}

size_t maxLineBytes(uint16_t length, uint16_t largest) {
    const size_t digits = largest > 999 ? 4 : largest > 99 ? 3 : largest > 9 ? 2 : 1;
    // Each value takes its digits and a comma; a line holds at least 47 values before it
    // breaks, each break costing CR LF and " db " in place of a comma. The last value's
    // 8-byte store may reach 8 bytes past the row.
    return size_t{length} * (digits + 1) + (size_t{length} / 40 + 1) * 6 + 16;
}

char* formatPixelLine(const PlannedLine& line, PixelValueLookup& lookup, char* out,
                      PixelBlockStats& stats) {
    if (lookup.numbering().flagsCount && line.pixels.transparent != nullptr) {
        return formatValues<true>(line, lookup, out, stats);
    }
    return formatValues<false>(line, lookup, out, stats);
}

}  // namespace morvidex
