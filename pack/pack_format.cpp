// Packing and unpacking by format.
#include "pack/pack_format.h"

#include "pack/lzsa1.h"
#include "pack/rle.h"
#include "pack/zx0.h"

namespace morvidex {

// Hands a block to the packer or unpacker of its format and returns the result unchanged;
// unpacking also passes on the caller's limit on output size.
std::vector<uint8_t> packBytes(PackFormat format, std::span<const uint8_t> bytes) {
    switch (format) {
        case PackFormat::Rle:
            return packRle(bytes);
        case PackFormat::Lzsa1:
            return packLzsa1(bytes);
        case PackFormat::Zx0:
            return packZx0(bytes);
    }
    return {};
}

std::optional<std::vector<uint8_t>> unpackBytes(PackFormat format, std::span<const uint8_t> packed,
                                                uint64_t most) {
    switch (format) {
        case PackFormat::Rle:
            return unpackRle(packed, most);
        case PackFormat::Lzsa1:
            return unpackLzsa1(packed, most);
        case PackFormat::Zx0:
            return unpackZx0(packed, most);
    }
    // Reached only by a value outside the enumerators, which is answered like damaged data.
    return std::nullopt;
}

}  // namespace morvidex
