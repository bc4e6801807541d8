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

namespace morvidex {

// The procedure under `label`, from the sprite's rows of pixel numbers (pixels numbered
// `transparent` are left alone), as assembler lines ending in CR LF. With `cpu386` it may
// use 386 instructions.
std::string compiledSprite(std::string_view label, std::span<const std::vector<uint16_t>> rows,
                           uint16_t transparent, bool cpu386);

// The farthest byte from ES:DI the procedure stores into, plus one.
uint32_t compiledReach(uint16_t width, uint16_t height);

}  // namespace morvidex
