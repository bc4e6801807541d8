// PNG images, decoded into a picture stored top row first, left to right.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "image/colour_key.h"
#include "image/image_error.h"
#include "image/picture.h"

namespace morvidex {

// Whether the bytes are meant as PNG: they start with the PNG signature, or with one damaged in
// a byte (a text-mode transfer that turned its CR or LF around, say) or cut short after
// "\x89PNG". No TGA file that this converter reads starts like that: its second byte is 0 or 1.
bool isPng(std::span<const uint8_t> file);

// Every colour type and depth, interlaced or not; 16-bit samples keep their top 8 bits, and
// pixels of an alpha below `alphaThreshold` (by an alpha channel or tRNS) are transparent,
// written black, unless every pixel is. Gamma,
// colour-space and text chunks are ignored. Truncated where the file ends early, InvalidPng for
// any other damage, OutOfMemory for a picture too large for the include file or the machine.
// With `keepIndices`, an indexed picture's indices are kept too (and its transparent index).
// With `indicesOnly`, an indexed picture the quick way reads is held as its indices alone
// (Picture::heldAsIndices); every other picture as colours.
ImageError decodePng(std::span<const uint8_t> file, Picture& picture,
                     uint8_t alphaThreshold = kDefaultAlphaThreshold, bool keepIndices = false,
                     bool indicesOnly = false);

// The two ways decodePng takes, apart, for the tests that hold one against the other: the
// quick one (false where it declines the file, which decodePng then reads carefully) and the
// careful one, libspng row by row with the stream checked apart, which every file can take.
bool decodePngQuickly(std::span<const uint8_t> file, Picture& picture,
                      uint8_t alphaThreshold = kDefaultAlphaThreshold, bool keepIndices = false,
                      bool indicesOnly = false);
ImageError decodePngCarefully(std::span<const uint8_t> file, Picture& picture,
                              uint8_t alphaThreshold = kDefaultAlphaThreshold,
                              bool keepIndices = false);

// The PLTE of an indexed PNG, as keys in palette order. InvalidPng for a PNG of another kind.
ImageError readPngPalette(std::span<const uint8_t> file, std::vector<ColourKey>& entries);

}  // namespace morvidex
