// BMP files read: the OS/2 1.x core header and the INFO, V2 to V5 headers; 1, 4 and 8 bits a
// pixel through a colour table (raw, or RLE8 and RLE4 with their deltas and early ends), 16 bits
// (5-5-5, or the masks given), 24 bits, and 32 bits (8-8-8, or the masks given, alpha where a
// mask gives it); rows bottom-up, or top-down where the height is negative, each padded to 4
// bytes. Every size is checked against the bytes there; a file cut short is Truncated.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "image/colour_key.h"
#include "image/image_error.h"
#include "image/picture.h"

namespace morvidex {

// Whether the bytes start as a BMP file does ("BM").
bool isBmp(std::span<const uint8_t> head);

// The most bytes a BMP file starting with `head` can need.
uint64_t bmpFileBound(std::span<const uint8_t> head);

// The picture, decoded; skipped pixels of run-length data (a delta, a line or the picture
// ended early) take entry 0. Where a mask gives alpha, a pixel of an alpha below
// `alphaThreshold` is transparent.
ImageError readBmp(std::span<const uint8_t> file, Picture& picture,
                   uint8_t alphaThreshold = kDefaultAlphaThreshold);

// The colour table of a BMP of 1, 4 or 8 bits a pixel, in order; Unsupported for a file
// without one, Truncated where it is cut short.
ImageError readBmpColourTable(std::span<const uint8_t> file, std::vector<ColourKey>& entries,
                              uint16_t& firstIndex);

}  // namespace morvidex
