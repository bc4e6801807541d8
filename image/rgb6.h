// The 6-bit colour: what the VGA's DAC shows of a colour, each channel's top 6 bits.
#pragma once

#include <cstdint>

#include "image/colour_key.h"

namespace morvidex {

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

// The 18-bit number of a 6-bit colour: red, green, blue from the top. Numbers order as the
// colours' keys do.
inline uint32_t codeOf(Rgb6 colour) {
    return (uint32_t{colour.red} << 12) | (uint32_t{colour.green} << 6) | colour.blue;
}

// 8-bit values from 6-bit ones, the top bits repeated: 63 gives 255.
inline uint8_t widen6(uint8_t value) {
    return static_cast<uint8_t>((value << 2) | (value >> 4));
}

}  // namespace morvidex
