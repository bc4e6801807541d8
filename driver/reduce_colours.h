// Putting the run's pictures into fewer colours before they are numbered: each picture on its
// own (--colours), every input together (--colours with --shared-palette), or onto a given
// palette with its error spread (--nearest with --dither).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "image/analysed_image.h"
#include "image/image_error.h"
#include "palette/colour_mapping.h"
#include "palette/palette.h"

namespace morvidex {

struct Reduction {
    uint16_t colours = 255;  // at most this many entries besides black (unless black is one)
    Dither dither = Dither::None;
    AnalysisRules rules;  // how the pictures were analysed, to analyse them again
    std::optional<ColourKey> transparentKey;
};

// One picture into at most `colours` entries; a picture that has no more colours stays as it
// is. Black is free (number 0) unless the rules make it a colour.
ImageError reduceOwnColours(AnalysedImage& image, const Reduction& reduction);

// Every picture into one set of at most `colours` entries besides the `fixed` ones (black for
// a shared palette; a given palette's entries where it is extended), as a palette mode
// numbers them; pictures whose 6-bit colours are all fixed or fit the count stay as they are.
ImageError reduceColoursTogether(std::span<AnalysedImage* const> images, const Reduction& reduction,
                                 std::span<const Rgb6> fixed);

// The picture onto the palette's entries, dithered.
ImageError ditherOntoPalette(AnalysedImage& image, const Palette& palette,
                             const Reduction& reduction);

}  // namespace morvidex
