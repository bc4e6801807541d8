// Decoding of the TGA kinds that cannot be read in place: run-length encoded data, colour
// maps, greyscale and 15-, 16- and 32-bit pixels, all turned into 3-byte blue-green-red pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "common/large_buffer.h"
#include "image/colour_key.h"
#include "image/image_error.h"
#include "image/picture.h"
#include "image/tga_header.h"

namespace morvidex {

// Writes width x height pixels, 3 bytes each, in stored order into `out`. `colourMap` holds
// the map's entries (empty when the image has none), `pixelData` everything after the map.
// Truncated when the data ends before the last pixel; Unsupported for an index outside the map.
// Large images decode on several threads (`threads` 0 chooses from the size), to the same bytes.
// Where the image has alpha, a pixel of an alpha below `alphaThreshold` is transparent, unless
// every pixel is. Transparent pixels are written black; `transparent` then gets one flag a
// pixel (1 for transparent), and stays empty when no pixel is. `translucentPixels` counts the
// opaque pixels whose alpha is below 255.
ImageError decodeTgaPixels(const TgaHeader& header, std::span<const uint8_t> colourMap,
                           std::span<const uint8_t> pixelData, uint8_t* out,
                           LargeBuffer& transparent, uint64_t& translucentPixels,
                           unsigned threads = 0, uint8_t alphaThreshold = kDefaultAlphaThreshold);

// The colours of a colour map's entries in map order, as keys (any alpha left aside).
std::vector<ColourKey> colourMapKeys(const TgaHeader& header, std::span<const uint8_t> colourMap);

}  // namespace morvidex
