// Formatting lines from a table of number texts, by stores of fixed width.
#include "output/blocks/pixel_row_format.h"

#include <algorithm>
#include <cstring>

namespace morvidex {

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

size_t RowFormatter::maxLineBytes(size_t length) const {
    constexpr size_t kDigits = 3;
    // Each value takes its digits and a separator. A line holds at least as many values as
    // fit its limit at the most digits before it breaks, each break costing a line end and a
    // prefix in place of a separator. The fixed-width stores of the last value and the line
    // end may reach 16 bytes past the line.
    const size_t perLine = std::max<size_t>(
        1, (lineLimit_ - std::min(lineLimit_, prefixLength_)) / (kDigits + separatorLength_));
    return length * (kDigits + separatorLength_) + (length / perLine + 1) * lineBreakLength_ +
           prefixLength_ + lineEndLength_ + 16;
}

char* RowFormatter::format(std::span<const uint8_t> values, char* out) const {
    std::memcpy(out, prefix_.data(), prefix_.size());
    out += prefixLength_;
    if (values.empty()) {
        std::memcpy(out, lineEnd_.data(), lineEnd_.size());
        return out + lineEndLength_;
    }
    // Locals, not members: the stores of text through `out` could alias any member, which
    // would then be read again for every value.
    const NumberTexts& numbers = numbers_;
    const uint8_t* value = values.data();
    // The limit is tested after each value and before its separator: `column` counts the
    // separator too, so the line breaks once it reaches the limit and a separator more.
    const uint32_t breakAt = lineLimit_ + separatorLength_;
    const uint32_t prefixLength = prefixLength_;
    uint32_t column = prefixLength;  // every line counts its prefix
    const size_t last = values.size() - 1;
    for (size_t x = 0; x < last; ++x) {
        const SpelledNumber& text = numbers[value[x]];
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
    const SpelledNumber& text = numbers[value[last]];
    std::memcpy(out, text.text.data(), 8);
    out += text.digits;
    std::memcpy(out, lineEnd_.data(), lineEnd_.size());
    return out + lineEndLength_;
}

}  // namespace morvidex
