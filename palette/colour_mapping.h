// A picture's opaque pixels put onto a set of palette entries: each pixel becomes the colour
// of the entry it maps to, so that the picture then holds those colours alone. With dithering
// the error of each mapping is spread over the pixels around it; transparent pixels neither
// take nor give any.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "image/picture.h"
#include "palette/palette.h"

namespace morvidex {

enum class Dither {
    None,            // each pixel the entry it shows nearest
    Ordered,         // an 8 x 8 Bayer threshold added first, by the pixel's place
    FloydSteinberg,  // the error diffused to the neighbours, rows walked in turn both ways
    Search,          // each pixel's entry searched for among its nearest, the least error
                     // seen from a step back and the least grain
};

// Replaces each opaque pixel (not flagged transparent, not of the key colour) by its entry's
// colour, every 6-bit level widened to 8 bits (but never to the key colour itself);
// transparent pixels and the picture's size, order and flags stay. Pixels the picture holds
// in its own buffer are replaced there; others (read where they lie in a file) are copied
// first. `entries` is not empty; on a tie the first entry wins. `threads` 0 chooses from the
// picture's size; any count gives the same bytes. False when there was no memory for it.
bool mapOntoEntries(Picture& picture, std::span<const Rgb6> entries, Dither dither,
                    std::optional<ColourKey> transparentKey, unsigned threads = 0);

}  // namespace morvidex
