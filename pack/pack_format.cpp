// Packing and unpacking by format.
#include "pack/pack_format.h"

#include "pack/lzsa1.h"
#include "pack/rle.h"

namespace morvidex {

std::vector<uint8_t> packBytes(PackFormat format, std::span<const uint8_t> bytes) {
    return format == PackFormat::Rle ? packRle(bytes) : packLzsa1(bytes);
}

std::optional<std::vector<uint8_t>> unpackBytes(PackFormat format, std::span<const uint8_t> packed,
                                                uint64_t most) {
    return format == PackFormat::Rle ? unpackRle(packed, most) : unpackLzsa1(packed, most);
}

}  // namespace morvidex
