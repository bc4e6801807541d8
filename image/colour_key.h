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

// A value no pixel has, to mark an empty slot of a cache of keys: keys keep their low byte 0.
inline constexpr ColourKey kNoColourKey = 1;

// A key's slot in a table of 2^kBits slots, by Fibonacci hashing: the key's bits, which sit in
// its top three bytes, are spread over the slot number.
template <uint32_t kBits>
inline uint32_t slotOfKey(ColourKey key) {
    return (key * 0x9E3779B1u) >> (32 - kBits);
}

// What the VGA's 6-bit DAC shows of an 8-bit channel: its top 6 bits, 0 to 63.
inline uint8_t dacLevelOf(uint8_t channel) {
    return static_cast<uint8_t>(channel >> 2);
}

}  // namespace morvidex
