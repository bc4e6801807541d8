// A palette as the VGA DAC holds it: up to 256 entries of 6-bit red, green and blue.
#pragma once

#include <cstdint>
#include <vector>

#include "image/rgb6.h"

namespace morvidex {

inline constexpr size_t kDacEntries = 256;

struct Palette {
    std::vector<Rgb6> entries;  // at most kDacEntries
    // The number a palette file gives its first entry: a TGA colour map's first index, else 0.
    uint16_t firstNumber = 0;
};

}  // namespace morvidex
