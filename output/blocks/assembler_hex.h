// A number as the compiled code writes it: hexadecimal with a leading 0 and an h, which NASM,
// YASM and fasm all read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace morvidex {

// `value` in `digits` hexadecimal digits (more where it needs them), as 0XXh.
inline std::string assemblerHex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0%0*Xh", digits, value);
    return text;
}

}  // namespace morvidex
