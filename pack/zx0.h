// ZX0 blocks: literals and matches told by bits, the bits gathered in bytes where the stream
// first needs one, between the literals and the offsets' low bytes.
//
// A block starts with literals. Each count is an interlaced Elias gamma code: below the
// value's top 1 bit, a 0 and a data bit for each bit, then a 1. Literals are followed by a bit:
// 0, a match at the last offset (its length a gamma code); 1, a match at a new offset. A match
// is followed by a bit: 0, literals (their count and bytes); 1, a new offset. A new offset is
// the gamma code of its high part plus one ((offset - 1) / 128 + 1, data bits inverted), then a
// byte of 127 - (offset - 1) % 128 shifted left once, whose bit 0 is the first bit of the
// match length's gamma code (length - 1, 2 bytes or more). A high part of 256 is the end. The
// last offset starts as 1; offsets reach 32,640 bytes back.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace morvidex {

// How hard the packer searches: `Quick` is what the converter uses; `Thorough` tries every
// match at every length and keeps four times the ways of arriving at each place (tens of
// times slower), the yardstick the quick search is measured against.
enum class Zx0Search { Quick, Thorough };

// The bytes as one block, parsed for the fewest bits: at each place several ways of arriving
// are weighed, each with its last offset. An empty block, which the format cannot hold (it
// starts with a literal), packs to nothing.
std::vector<uint8_t> packZx0(std::span<const uint8_t> bytes, Zx0Search search = Zx0Search::Quick);

// None where the block is damaged (a count, offset or end past the data, a match before the
// first byte) or would unpack to more than `most` bytes. No bytes unpack to nothing.
std::optional<std::vector<uint8_t>> unpackZx0(std::span<const uint8_t> packed, uint64_t most);

}  // namespace morvidex
