// Formatting rows from a table of decimal texts.
#include "output/pixel_row_format.h"

#include <array>
#include <cstring>

#include "output/include_writer.h"

namespace morvidex {

namespace {

// Pixel values run up to 255 + 998; each entry holds the digits and their count.
constexpr size_t kDecimalCount = 1280;

struct DecimalText {
    std::array<char, 4> digits{};
    uint32_t length = 0;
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
            table[v].digits[i] = reversed[length - 1 - i];
        }
        table[v].length = length;
    }
    return table;
}

constexpr std::array<DecimalText, kDecimalCount> kDecimalTable = makeDecimalTable();

}  // namespace

void PixelBlockStats::add(const PixelBlockStats& later) {
    if (missingPixels == 0 && later.missingPixels != 0) {
        firstMissingX = later.firstMissingX;
        firstMissingY = later.firstMissingY;
    }
    missingPixels += later.missingPixels;
    oversizedValues += later.oversizedValues;
}

size_t maxRowBytes(uint16_t width) {
    // Each value takes at most 4 digits and a comma; a line holds at least 47 values before
    // it breaks, each break costing CR LF and " db " in place of a comma.
    return size_t{width} * 5 + (size_t{width} / 40 + 1) * 6 + 8;
}

char* formatPixelRow(const PixelRow& row, uint16_t rowNumber, PixelValueLookup& lookup, char* out,
                     PixelBlockStats& stats) {
    std::memcpy(out, " db ", 4);
    out += 4;
    uint32_t column = 4;  // every data line counts its 4-character prefix
    const uint8_t* pixel = row.first;
    const uint8_t* transparent = lookup.numbering().flagsCount ? row.transparent : nullptr;
    const ptrdiff_t flagStep = row.step / 3;
    for (uint16_t x = 0; x < row.width; ++x, pixel += row.step) {
        uint16_t value = lookup.valueOf(keyOf(pixel));
        if (transparent != nullptr && transparent[x * flagStep] != 0) {
            value = lookup.numbering().transparentNumber;
        }
        if (value > 255) {
            if (value == PixelValueLookup::kMissing) {
                if (stats.missingPixels++ == 0) {
                    stats.firstMissingX = x;
                    stats.firstMissingY = rowNumber;
                }
                value = 0;
            } else {
                ++stats.oversizedValues;
            }
        }
        const DecimalText& text = kDecimalTable[value];
        std::memcpy(out, text.digits.data(), 4);
        out += text.length;
        column += text.length;
        if (x + 1 == row.width) {
            break;
        }
        // The limit is tested after each value and before its comma.
        if (column >= kLineLimit) {
            std::memcpy(out, "\r\n db ", 6);
            out += 6;
            column = 4;
        } else {
            *out++ = ',';
            ++column;
        }
    }
    std::memcpy(out, "\r\n", 2);
    return out + 2;
}

}  // namespace morvidex
