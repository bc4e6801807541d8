// A block's data packed: the bytes its rows or runs would take, packed as one piece
// (pack/pack_format.h) and written in their place, a line of values at a time.
#pragma once

#include "output/blocks/block_encoder.h"
#include "pack/pack_format.h"

namespace morvidex {

// Rows or runs (compiled code is never packed), packed in `format`: the sections of the packed
// bytes, their count, and the count they unpack to.
EncodedBlock encodePacked(SpriteForm form, const BlockToEncode& block, EncoderStore& store,
                          PackFormat format);

}  // namespace morvidex
