// IFF pictures read (Deluxe Paint's LBM files): FORM PBM (a byte a pixel, as DOS Deluxe Paint
// writes) and FORM ILBM (1 to 8 bit planes, or 24 of red, green and blue; a mask plane where
// BMHD says so), BODY raw or
// ByteRun1, CMAP, CAMG (extra-half-brite made 64 colours; HAM refused), BMHD's transparent
// colour; CRNG and CCRT colour-cycling ranges.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "image/colour_cycle.h"
#include "image/colour_key.h"
#include "image/image_error.h"
#include "image/picture.h"

namespace morvidex {

// Whether the bytes start as an IFF file does ("FORM").
bool isLbm(std::span<const uint8_t> head);

// The most bytes an IFF file starting with `head` can need: its FORM's.
uint64_t lbmFileBound(std::span<const uint8_t> head);

ImageError readLbm(std::span<const uint8_t> file, Picture& picture);

// The CMAP's colours, in order (extra-half-brite's halves added); Unsupported without one.
ImageError readLbmPalette(std::span<const uint8_t> file, std::vector<ColourKey>& entries,
                          uint16_t& firstIndex);

// The colour-cycling ranges of CRNG and CCRT chunks, in the file's order (none where there
// are none).
ImageError readLbmCycles(std::span<const uint8_t> file, std::vector<CycleRange>& ranges);

}  // namespace morvidex
