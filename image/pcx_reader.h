// PCX files read, versions 0 to 5, run-length encoded: 1 bit in 1 plane (black and white); 1,
// 2 or 4 bits in up to 4 planes, 4 bits at most in all, through the header's 16 colours; 8
// bits in 1 plane through the 256 colours after the 0Ch byte at the file's end; 8 bits in 3
// planes (red, green, blue) or 4 (and alpha). The window gives the size; each plane's line
// holds its bytes-per-line, padding past the window ignored.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "image/colour_key.h"
#include "image/image_error.h"
#include "image/picture.h"

namespace morvidex {

// Whether the bytes start as a PCX file does: 0Ah, a version, run-length encoding, a depth.
bool isPcx(std::span<const uint8_t> head);

// The most bytes a PCX file starting with `head` can need.
uint64_t pcxFileBound(std::span<const uint8_t> head);

ImageError readPcx(std::span<const uint8_t> file, Picture& picture,
                   uint8_t alphaThreshold = kDefaultAlphaThreshold);

// The palette of a PCX of 8 bits or fewer a pixel: the 256 colours at the end, or the header's
// (2, 4 or 16 of them); Unsupported for a 24-bit file.
ImageError readPcxPalette(std::span<const uint8_t> file, std::vector<ColourKey>& entries,
                          uint16_t& firstIndex);

}  // namespace morvidex
