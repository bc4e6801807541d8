// Palette entries that the VGA cannot tell apart: distinct colours whose channels have the
// same top 6 bits, such as (252,0,0), (253,1,2) and (255,0,0).
#pragma once

#include <cstdint>
#include <optional>

#include "image/analysed_image.h"
#include "image/colour_key.h"
#include "image/rgb6.h"

namespace morvidex {

struct ColourFusion {
    uint16_t duplicates = 0;  // entries whose 6-bit colour an earlier entry already has
    ColourKey first = 0;      // the first such pair, in palette order
    ColourKey second = 0;
    uint16_t secondX = 0;  // where the second colour first occurs (x, y, top row 0)
    uint16_t secondY = 0;
};

// None when every entry has a 6-bit colour of its own.
std::optional<ColourFusion> findColourFusion(const AnalysedImage& analysed);

}  // namespace morvidex
