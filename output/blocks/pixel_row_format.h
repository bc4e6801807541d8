// One line of numbers as lines of text in a row spelling: the prefix, the values and their
// separators, a break once a line reaches the spelling's limit, the line end. The serial
// writer and the line pipeline both format lines through this file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "output/spelling/row_spelling.h"

namespace morvidex {

// A row spelling laid out for the formatter: every text it writes is copied by one store of
// fixed width, and only the pointer moves by the text's real length.
class RowFormatter {
  public:
    explicit RowFormatter(const RowSpelling& spelling);

    // The most bytes one line of this many values can take.
    size_t maxLineBytes(size_t length) const;

    // Formats one line of values, from its prefix to its final line end, at `out`, which has
    // room for maxLineBytes(values.size()) (a few bytes past the line's end may be
    // overwritten); returns the end.
    char* format(std::span<const uint8_t> values, char* out) const;

  private:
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
