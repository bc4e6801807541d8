// A whole, non-interlaced PNG's pixels in one go: its image data inflated by libdeflate in one
// call into the buffer the picture ends in, each row unfiltered into a small row buffer and
// turned into blue-green-red in its final place as the next is unfiltered.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "image/picture.h"

namespace morvidex {

// What the header, palette and transparency chunks say, already read and checked.
struct PngLayout {
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t depth = 8;
    uint8_t colourType = 0;
    // An indexed picture's palette, red, green, blue and alpha (tRNS's, else 255) an entry.
    std::vector<std::array<uint8_t, 4>> palette;
    // A greyscale or truecolour picture's transparent colour (tRNS), in its samples' own bits.
    bool hasColourKey = false;
    std::array<uint16_t, 3> colourKey{};  // grey in the first; else red, green, blue
};

// How the pixels are taken: as decodePng describes.
struct PngPixelRules {
    bool useAlpha = true;
    uint8_t alphaThreshold = 1;
    bool keepIndices = false;
    // An indexed picture held as its indices alone (Picture::heldAsIndices).
    bool indicesOnly = false;
};

// Decodes the image data `pieces` (the IDAT chunks' data, in order, inside the file: each
// chunk's checksum is checked) into `picture`, telling in `opaqueSeen` whether any pixel was
// opaque. False, with the picture untouched, wherever anything is not as a well-made file has
// it (a checksum, the stream's end or length, a filter type, an index past the palette) or the
// memory cannot be had: the caller then decodes the file the careful way, which says what is
// wrong.
// Rows more than the compressed bytes can make (deflate makes at most 1032 bytes of one) are
// never allocated for.
bool decodeWholePng(const std::vector<std::span<const uint8_t>>& pieces, const PngLayout& layout,
                    const PngPixelRules& rules, Picture& picture, bool& opaqueSeen);

}  // namespace morvidex
