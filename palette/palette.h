// A palette as the VGA DAC holds it: up to 256 entries of 6-bit red, green and blue.
#pragma once

#include <cstdint>
#include <vector>

#include "image/colour_key.h"

namespace morvidex {

inline constexpr size_t kDacEntries = 256;

struct Rgb6 {
    uint8_t red = 0;  // 0 to 63 each
    uint8_t green = 0;
    uint8_t blue = 0;

    friend bool operator==(const Rgb6&, const Rgb6&) = default;
};

// A colour's top 6 bits of each channel: what the DAC shows of it.
inline Rgb6 rgb6Of(ColourKey key) {
    return {dacLevelOf(redOf(key)), dacLevelOf(greenOf(key)), dacLevelOf(blueOf(key))};
}

// The 18-bit number of a 6-bit colour: red, green, blue from the top.
inline uint32_t codeOf(Rgb6 colour) {
    return (uint32_t{colour.red} << 12) | (uint32_t{colour.green} << 6) | colour.blue;
}

// 8-bit values from 6-bit ones, the top bits repeated: 63 gives 255.
inline uint8_t widen6(uint8_t value) {
    return static_cast<uint8_t>((value << 2) | (value >> 4));
}

struct Palette {
    std::vector<Rgb6> entries;  // at most kDacEntries
    // The number a palette file gives its first entry: a TGA colour map's first index, else 0.
    uint16_t firstNumber = 0;
};

}  // namespace morvidex
