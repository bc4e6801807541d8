// TGA files read: the picture of a TGA image, and the colour map of a colour-mapped one.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "image/colour_key.h"
#include "image/image_error.h"
#include "image/picture.h"

namespace morvidex {

// The colour map of a colour-mapped TGA file, its entries' colours in map order, and the index
// of its first entry: a palette an artist made. Unsupported for a file without one, Truncated
// where the map is cut short.
ImageError readTgaColourMap(std::span<const uint8_t> file, std::vector<ColourKey>& entries,
                            uint16_t& firstIndex);

// Checks the header against the file and sets up the picture: its pixels read where they lie
// for uncompressed 24-bit images (the file must then outlive the picture), decoded once for
// every other kind. On failure the picture is left empty. `threads` 0 lets large images decode
// on as many threads as suit them. Where the image has alpha, a pixel of an alpha below
// `alphaThreshold` is transparent.
// With `keepIndices`, a colour-mapped image's entry numbers are kept too.
ImageError readTga(std::span<const uint8_t> file, Picture& picture, unsigned threads = 0,
                   uint8_t alphaThreshold = kDefaultAlphaThreshold, bool keepIndices = false);

}  // namespace morvidex
