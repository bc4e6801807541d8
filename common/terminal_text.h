// Text read from a file, made safe to quote in a message: the bytes below 0x20 and 0x7F
// written \xNN (as GNU tools and git quote them), so a name in a file cannot move the cursor,
// set the terminal's title or write its clipboard.
#pragma once

#include <string>
#include <string_view>

namespace morvidex {

inline std::string terminalText(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string safe;
    safe.reserve(text.size());
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x20 || byte == 0x7F) {
            safe += "\\x";
            safe += kHex[byte >> 4];
            safe += kHex[byte & 15];
        } else {
            safe += ch;
        }
    }
    return safe;
}

}  // namespace morvidex
