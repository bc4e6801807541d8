// A PNG file's chunks, walked once before libspng decodes it: what the converter refuses that
// libspng lets pass (a duplicate or misplaced PLTE or tRNS, a damaged ancillary chunk), and
// the file as libspng is given it, with only the chunks the converter reads.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "image/image_error.h"

namespace morvidex {

// Checks the chunks of a whole file (one that reaches its IEND) and, where they are more than
// IHDR, PLTE, tRNS, one IDAT and IEND, writes `kept`: those chunks alone, the image data in
// one IDAT. An ancillary chunk the converter ignores is dropped once its checksum is checked,
// so libspng's limits on such chunks never refuse a valid file; one IDAT lets libspng reach
// the end of the compressed data, and check its Adler-32, after the last row. `kept` stays
// empty where the file is fine as it is, or ends before its IEND (libspng then says how).
// A chunk dropped has its checksum checked here; libspng checks the rest as it would have.
// InvalidPng for a chunk out of order, damaged or not allowed for the colour type (a PLTE in a
// greyscale picture, a tRNS of the wrong size or in a picture with alpha); OutOfMemory where
// the copy cannot be had. `imageData` is given the IDAT chunks' data, in order, where the file
// reaches its IEND (none otherwise): the one chunk's data in `kept` where that was written, so
// that the data need not be joined again.
ImageError checkPngChunks(std::span<const uint8_t> file, std::vector<uint8_t>& kept,
                          std::vector<std::span<const uint8_t>>& imageData);

}  // namespace morvidex
