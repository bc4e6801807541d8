// Run-length packing in the form the shortest 8086 routine unpacks (examples/unrle.asm).
//
// The packed data is commands, one byte each and then their bytes:
//   0          the end;
//   1 to 127   that many bytes follow, copied as they are;
//   128 to 255 one byte follows, written 256 - N times (128 times for 128, once for 255).
// So the routine reads a command, widens it with its sign (cbw) and negates it: zero ends,
// a negative count copies, a positive one repeats.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace morvidex {

// The fewest bytes in that form (an exact search over every split of runs and copies).
std::vector<uint8_t> packRle(std::span<const uint8_t> bytes);

// None where the data is damaged or would unpack to more than `most` bytes.
std::optional<std::vector<uint8_t>> unpackRle(std::span<const uint8_t> packed, uint64_t most);

}  // namespace morvidex
