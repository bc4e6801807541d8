// Formatting lines from a table of number texts, by stores of fixed width.
#include "output/pixel_row_format.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace morvidex {

namespace {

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

}  // namespace

void PixelBlockStats::add(const PixelBlockStats& later) {
    if (missingPixels == 0 && later.missingPixels != 0) {
        firstMissing = later.firstMissing;
    }
    missingPixels += later.missingPixels;
    oversizedValues += later.oversizedValues;
}

RowFormatter::RowFormatter(const RowSpelling& spelling)
    : prefixLength_(static_cast<uint32_t>(spelling.prefix.size())),
      lineEndLength_(static_cast<uint32_t>(spelling.lineEnd.size())),
      lineBreakLength_(lineEndLength_ + prefixLength_),
      separatorLength_(static_cast<uint32_t>(spelling.separator.size())),
      lineLimit_(spelling.lineLimit),
      numbers_(*spelling.numbers) {
    std::copy(spelling.prefix.begin(), spelling.prefix.end(), prefix_.begin());
    std::copy(spelling.lineEnd.begin(), spelling.lineEnd.end(), lineEnd_.begin());
    std::copy(spelling.prefix.begin(), spelling.prefix.end(),
              std::copy(spelling.lineEnd.begin(), spelling.lineEnd.end(), lineBreak_.begin()));
}

size_t RowFormatter::maxLineBytes(size_t length, uint16_t largest) const {
    const size_t digits = largest > 999 ? 4 : largest > 99 ? 3 : largest > 9 ? 2 : 1;
    // Each value takes its digits and a separator. A line holds at least as many values as
    // fit its limit at the most digits before it breaks, each break costing a line end and a
    // prefix in place of a separator. The fixed-width stores of the last value and the line
    // end may reach 16 bytes past the line.
    const size_t perLine = std::max<size_t>(
        1, (lineLimit_ - std::min(lineLimit_, prefixLength_)) / (4 + separatorLength_));
    return length * (digits + separatorLength_) + (length / perLine + 1) * lineBreakLength_ +
           prefixLength_ + lineEndLength_ + 16;
}

char* RowFormatter::format(const PlannedLine& line, PixelValueLookup& lookup, char* out,
                           PixelBlockStats& stats) const {
    if (lookup.numbering().flagsCount && line.pixels.transparent != nullptr) {
        return formatValues<true>(line, lookup, out, stats);
    }
    return formatValues<false>(line, lookup, out, stats);
}

template <bool kFlags>
char* RowFormatter::formatValues(const PlannedLine& line, PixelValueLookup& lookup, char* out,
                                 PixelBlockStats& stats) const {
    const PixelRow row = line.pixels;
    std::memcpy(out, prefix_.data(), prefix_.size());
    out += prefixLength_;
    if (row.width == 0) {
        std::memcpy(out, lineEnd_.data(), lineEnd_.size());
        return out + lineEndLength_;
    }
    // Locals, not members: the stores of text through `out` could alias any member, which
    // would then be read again for every value.
    const NumberTexts& numbers = numbers_;
    // The limit is tested after each value and before its separator: `column` counts the
    // separator too, so the line breaks once it reaches the limit and a separator more.
    const uint32_t breakAt = lineLimit_ + separatorLength_;
    const uint32_t prefixLength = prefixLength_;
    uint32_t column = prefixLength;  // every line counts its prefix
    // Values above 255 come in any mix with the others: counted without a branch.
    uint32_t oversized = 0;
    const uint16_t last = static_cast<uint16_t>(row.width - 1);
    for (uint16_t x = 0; x < last; ++x) {
        const uint16_t value = valueAt<kFlags>(line, row, x, lookup, stats);
        oversized += value > 255 ? 1u : 0u;
        const SpelledNumber& text = numbers[value];
        std::memcpy(out, text.text.data(), 8);
        column += text.width;
        if (column >= breakAt) [[unlikely]] {
            out += text.digits;
            std::memcpy(out, lineBreak_.data(), lineBreak_.size());
            out += lineBreakLength_;
            column = prefixLength;
        } else {
            out += text.width;
        }
    }
    const uint16_t value = valueAt<kFlags>(line, row, last, lookup, stats);
    oversized += value > 255 ? 1u : 0u;
    stats.oversizedValues += oversized;
    const SpelledNumber& text = numbers_[value];
    std::memcpy(out, text.text.data(), 8);
    out += text.digits;
    std::memcpy(out, lineEnd_.data(), lineEnd_.size());
    return out + lineEndLength_;
}

void lineNumbers(const PlannedLine& line, PixelValueLookup& lookup, std::vector<uint16_t>& values) {
    PixelBlockStats stats;
    const PixelRow row = line.pixels;
    const bool flags = lookup.numbering().flagsCount && row.transparent != nullptr;
    for (uint16_t x = 0; x < row.width; ++x) {
        values.push_back(flags ? valueAt<true>(line, row, x, lookup, stats)
                               : valueAt<false>(line, row, x, lookup, stats));
    }
}

char* RowFormatter::formatNumbers(std::span<const uint16_t> values, char* out) const {
    // Not the pixel rows' loop above, which is laid out for their speed: these lines are few.
    std::memcpy(out, prefix_.data(), prefix_.size());
    out += prefixLength_;
    uint32_t column = prefixLength_;
    for (size_t i = 0; i < values.size(); ++i) {
        const SpelledNumber& text = numbers_[values[i]];
        std::memcpy(out, text.text.data(), 8);
        column += text.width;
        if (i + 1 == values.size()) {
            out += text.digits;
        } else if (column >= lineLimit_ + separatorLength_) {
            out += text.digits;
            std::memcpy(out, lineBreak_.data(), lineBreak_.size());
            out += lineBreakLength_;
            column = prefixLength_;
        } else {
            out += text.width;
        }
    }
    std::memcpy(out, lineEnd_.data(), lineEnd_.size());
    return out + lineEndLength_;
}

}  // namespace morvidex
