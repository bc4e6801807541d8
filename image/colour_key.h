// A pixel's colour as one unsigned number: (red << 24) | (green << 16) | (blue << 8).
// Black is 0; comparing keys as numbers orders colours by red, then green, then blue.
#pragma once

#include <cstdint>

namespace morvidex {

using ColourKey = uint32_t;

// Pixels are stored as three bytes in the order blue, green, red.
inline ColourKey keyOf(const uint8_t* pixel) {
    return (static_cast<ColourKey>(pixel[2]) << 24) | (static_cast<ColourKey>(pixel[1]) << 16) |
           (static_cast<ColourKey>(pixel[0]) << 8);
}

inline uint8_t redOf(ColourKey key) {
    return static_cast<uint8_t>(key >> 24);
}
inline uint8_t greenOf(ColourKey key) {
    return static_cast<uint8_t>(key >> 16);
}
inline uint8_t blueOf(ColourKey key) {
    return static_cast<uint8_t>(key >> 8);
}

}  // namespace morvidex
