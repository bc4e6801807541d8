// LZSA1 raw blocks, as the format's block description lays them out: commands of a token
// (O|LLL|MMMM), the literals' length past 6 in one, two or three more bytes (0-248: 7 more;
// 250: 256 and one byte; 249: a 16-bit length), the literals, the match offset as a negative
// number (its low byte, and its high byte where O is set, else 0FFh), and the match length
// past 17 (0-237: 18 more; 239: 256 and one byte; 238: a 16-bit length). A raw block ends in
// a command whose offset byte is 0 and whose match length is 238 and a 16-bit zero.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace morvidex {

// The bytes as one raw block, parsed for the fewest bytes: every split into literals and
// matches of the nearest offset in reach is weighed (matches longer than 256 bytes are taken
// whole, or cut at the length bands' ends).
std::vector<uint8_t> packLzsa1(std::span<const uint8_t> bytes);

// None where the block is damaged (a length or offset past the data, no end) or would unpack
// to more than `most` bytes.
std::optional<std::vector<uint8_t>> unpackLzsa1(std::span<const uint8_t> packed, uint64_t most);

}  // namespace morvidex
