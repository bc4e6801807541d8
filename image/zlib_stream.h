// Whether a zlib stream is whole: every block to the final one, and the Adler-32 after it
// matching what the blocks make.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "image/image_error.h"

namespace morvidex {

// Inflates the stream that runs through `pieces` (a PNG's IDAT chunks, in order), keeping
// none of what it makes. None where the stream reaches its end with the right checksum;
// InvalidPng where it is damaged or never ends; OutOfMemory where inflating cannot start.
ImageError checkZlibStream(const std::vector<std::span<const uint8_t>>& pieces);

}  // namespace morvidex
