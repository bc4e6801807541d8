// A picture as every layer reads it, whatever file it came from: its size, the order its rows
// and pixels are stored in, and the pixels as 3-byte blue-green-red values in stored order
// (or, for an indexed picture read so, as its indices and the colour of each).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/large_buffer.h"
#include "image/colour_cycle.h"
#include "image/colour_key.h"

namespace morvidex {

// A pixel whose alpha is below the threshold is transparent: by default alpha 0 alone.
inline constexpr uint8_t kDefaultAlphaThreshold = 1;

struct Picture {
    uint16_t width = 0;
    uint16_t height = 0;
    bool bottomUp = false;     // the first stored row is the bottom one
    bool rightToLeft = false;  // each row is stored from its right end

    // width x height pixels, 3 bytes each, in stored order; transparent pixels are black. They
    // lie in `decoded`, or in the file they were read from when it holds them as they are.
    std::span<const uint8_t> pixels;
    LargeBuffer decoded;
    // One flag a pixel in stored order, 1 where the pixel is transparent; null when none is.
    LargeBuffer transparent;
    // Opaque pixels whose alpha was below 255 (an antialiased edge, say).
    uint64_t translucentPixels = 0;

    // An indexed picture's palette index for each pixel, in stored order (null where the
    // picture is not indexed), and the index its file makes transparent (-1: none).
    LargeBuffer indices;
    int transparentIndex = -1;
    // Where the pixels are held as their indices alone (`pixels` then empty): the colour each
    // of the 256 indices shows as, transparent ones (and those past the palette, which no
    // pixel has) black, and for each entry of the palette (as many as it has) whether it is
    // transparent. Such a picture is numbered through its palette, never expanded to colours.
    std::vector<ColourKey> indexKeys;
    std::vector<uint8_t> indexTransparent;

    // An animation's frames (an animated GIF's), stacked top to bottom, each `frameHeight`
    // rows of the picture and as wide as it, with their delays in milliseconds; 0 for a still
    // picture.
    uint16_t frameHeight = 0;
    std::vector<uint16_t> frameDurations;
    // The colour-cycling ranges its painting program stored that turn (an IFF picture's, a GIF's
    // from GrafX2).
    std::vector<CycleRange> cycles;

    uint64_t pixelCount() const { return uint64_t{width} * height; }
    bool heldAsIndices() const { return !indexKeys.empty(); }
};

}  // namespace morvidex
