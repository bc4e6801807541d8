// The ways a block's bytes can be packed, each unpacked by a routine shipped in examples/.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace morvidex {

enum class PackFormat { Rle, Lzsa1, Zx0 };

// The most bytes a packed block may unpack to: one 64 KiB segment, which the unpackers and the
// offsets of the packed data work within.
inline constexpr uint64_t kMostUnpackedBytes = 65536;

// The bytes packed in the format (at most kMostUnpackedBytes of them).
std::vector<uint8_t> packBytes(PackFormat format, std::span<const uint8_t> bytes);

// The bytes packed data unpacks to; none where it is damaged: a length, offset or end that
// reads or writes past what there is, or more than `most` bytes.
std::optional<std::vector<uint8_t>> unpackBytes(PackFormat format, std::span<const uint8_t> packed,
                                                uint64_t most = kMostUnpackedBytes);

}  // namespace morvidex
