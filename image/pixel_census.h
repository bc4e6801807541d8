// Counts over a picture's pixels that the colour table does not keep.
#pragma once

#include <cstdint>
#include <optional>

#include "image/colour_key.h"
#include "image/picture.h"

namespace morvidex {

// The number of distinct colours among the pixels that are not transparent (flagged, or of
// `excluded`), black left out unless `blackIsColour`; however many there are. 0 when there
// was no memory to count them.
uint64_t countColours(const Picture& picture, std::optional<ColourKey> excluded,
                      bool blackIsColour);

// Whether the picture has transparent pixels (flagged, or of the key colour) and opaque black
// ones too: pixels that the default mode writes alike, as 0.
bool mixesBlackAndTransparent(const Picture& picture, std::optional<ColourKey> transparentKey);

}  // namespace morvidex
