// The count of a picture's colours past what the colour table keeps.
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

}  // namespace morvidex
