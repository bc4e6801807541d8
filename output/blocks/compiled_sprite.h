// A sprite as code: a near procedure that stores its visible pixels relative to ES:DI on a
// 320-byte-wide screen and returns, for NASM, YASM and fasm. Two visible neighbours are one
// word store (four one dword store with the 386); the values stored most often are loaded
// into AX, BX, CX and DX once and stored from there, which takes two bytes less a store.
// DI, SI, BP and the direction flag are left as they were; AX to DX are not.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "output/blocks/numbered_block.h"

namespace morvidex {

// The procedure under `label`, from the sprite's rows of pixel numbers (pixels of the block's
// transparent number are left alone), as assembler lines, each ending in "\n". With `cpu386` it
// may use 386 instructions.
std::string compiledSprite(std::string_view label, const NumberedBlock& rows, bool cpu386);

// The same for Mode X, from a block's plane rows (line i's plane is the column its plan
// starts it at, 0 to 3, each plane's rows top first): one procedure for each x mod 4 the sprite is
// drawn at, `label`0 to `label`3, and a table of them under `label`, to be called with DI at
// byte y * 80 + x / 4 of the 80-byte rows: `call [label + 2 * (x mod 4)]`. Plane p goes to
// VGA plane (p + x mod 4) mod 4, one byte further on where that passes plane 3; the map mask
// is set for each plane, so AX and DX hold no pixel values here.
std::string compiledPlanarSprite(std::string_view label, const NumberedBlock& rows, bool cpu386);

// The bytes NASM, YASM and fasm assemble code this file writes to (each instruction in its
// shortest form, as they choose it; a table line of words two bytes a word).
uint64_t codeBytes(std::string_view code);

// The farthest byte from ES:DI the procedure stores into, plus one: on mode 13h's 320-byte
// rows, or (`planar`) on Mode X's 80-byte rows of four pixels, a byte further on for an x
// that is not a multiple of 4.
uint32_t compiledReach(uint16_t width, uint16_t height, bool planar = false);

}  // namespace morvidex
