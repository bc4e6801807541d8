// How a line of pixel values is spelled: what starts it, what stands between two values, what
// ends it, how long it may grow before it breaks, and how each number is written. The rows of
// every output format go through the one formatter; a format differs only in its spelling.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace morvidex {

// Every value written fits a byte: a palette number, a run's skip or count.
inline constexpr uint16_t kLargestValue = 255;

// A number's text followed by the separator, 8 bytes wide so that one store writes it.
struct SpelledNumber {
    std::array<char, 8> text{};
    uint32_t digits = 0;  // the number alone, without the separator
    uint32_t width = 0;   // the number and the separator
};

using NumberTexts = std::array<SpelledNumber, size_t{kLargestValue} + 1>;

// Every value from 0 to kLargestValue in decimal, no leading zeros, each followed by
// `separator` (at most 4 characters).
constexpr NumberTexts decimalTexts(std::string_view separator) {
    NumberTexts table{};
    for (uint32_t v = 0; v < table.size(); ++v) {
        std::array<char, 4> reversed{};
        uint32_t n = v;
        uint32_t length = 0;
        do {
            reversed[length++] = static_cast<char>('0' + n % 10);
            n /= 10;
        } while (n != 0);
        for (uint32_t i = 0; i < length; ++i) {
            table[v].text[i] = reversed[length - 1 - i];
        }
        for (size_t i = 0; i < separator.size(); ++i) {
            table[v].text[length + i] = separator[i];
        }
        table[v].digits = length;
        table[v].width = length + static_cast<uint32_t>(separator.size());
    }
    return table;
}

struct RowSpelling {
    std::string_view prefix;     // at the start of every line, at most 8 characters
    std::string_view separator;  // between two values of a line, at most 4
    std::string_view lineEnd;    // at most 8
    // A line breaks, in place of a separator, once it holds this many characters (its prefix
    // counted); so a line runs past the limit by up to the digits of its last value.
    uint16_t lineLimit = 0;
    const NumberTexts* numbers = nullptr;  // each number's text and the separator after it
};

inline constexpr NumberTexts kDecimalCommaTexts = decimalTexts(",");

// The assembler's rows: " db ", values separated by commas, CR LF, broken at 240 characters.
inline constexpr RowSpelling kAssemblerRows{" db ", ",", "\r\n", 240, &kDecimalCommaTexts};

}  // namespace morvidex
