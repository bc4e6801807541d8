// Checking an image against a palette before its rows are written: every opaque pixel's
// 6-bit colour must be an entry, or (with nearest) takes the nearest one.
#pragma once

#include <bitset>
#include <cstdint>
#include <optional>

#include "image/colour_table.h"
#include "image/picture.h"
#include "palette/palette_index.h"

namespace morvidex {

struct PaletteMatch {
    bool complete = true;         // every opaque pixel found its entry
    ColourKey missingColour = 0;  // the first pixel that did not, in output order
    uint16_t missingX = 0;
    uint16_t missingY = 0;
    uint64_t nearestPixels = 0;  // pixels that took the nearest entry
    uint32_t worstDistance = 0;  // the largest squared distance among them
    std::bitset<256> used;       // the entries opaque pixels use
};

// From the image's colour table alone, where it holds every colour (fewer than 999) and no
// pixel is flagged transparent: none where the table cannot tell, or a colour is missing
// (then matchPalette finds the first such pixel).
std::optional<PaletteMatch> matchPaletteByTable(const Picture& image, const ColourTable& table,
                                                const PaletteIndex& index);

// Transparent pixels (by their flags, or of `transparentKey`) are left aside. With `nearest`,
// each missing colour is assigned its nearest entry in `index`.
PaletteMatch matchPalette(const Picture& image, PaletteIndex& index,
                          std::optional<ColourKey> transparentKey, bool nearest);

}  // namespace morvidex
