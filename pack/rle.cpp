// Run-length packing: the cheapest split of the bytes into copies and repeats.
#include "pack/rle.h"

#include <algorithm>
#include <limits>

namespace morvidex {

namespace {

// Prices the cheapest encoding of every suffix, working back from the end, then walks forward
// through the recorded choices to write the commands. Unpacking follows those commands until the
// zero that ends them, with no result if the data runs out first or the output would pass the
// limit.
constexpr size_t kLongestCopy = 127;
constexpr size_t kLongestRepeat = 128;

}  // namespace

std::vector<uint8_t> packRle(std::span<const uint8_t> bytes) {
    const size_t n = bytes.size();
    // cost[i]: the fewest bytes that write bytes[i..n) and the end; how[i]: the first command
    // there, a copy of `length` or (repeat) a run.
    std::vector<uint32_t> cost(n + 1, std::numeric_limits<uint32_t>::max());
    std::vector<uint16_t> length(n + 1, 0);
    std::vector<bool> repeat(n + 1, false);
    cost[n] = 1;
    // Backwards, because each cost builds on the finished costs of later places.
    for (size_t i = n; i-- > 0;) {
        for (size_t l = 1; l <= kLongestCopy && i + l <= n; ++l) {
            const uint32_t c = static_cast<uint32_t>(1 + l) + cost[i + l];
            if (c < cost[i]) {
                cost[i] = c;
                length[i] = static_cast<uint16_t>(l);
                repeat[i] = false;
            }
        }
        for (size_t r = 1; r <= kLongestRepeat && i + r <= n && bytes[i + r - 1] == bytes[i]; ++r) {
            const uint32_t c = 2 + cost[i + r];
            // Strictly less, so a tie keeps the copy: a lone last byte costs 2 + 1 = 3 either way.
            if (c < cost[i]) {
                cost[i] = c;
                length[i] = static_cast<uint16_t>(r);
                repeat[i] = true;
            }
        }
    }
    std::vector<uint8_t> packed;
    packed.reserve(cost[0]);
    // A copy of one byte is possible at every place, so length[i] is at least 1 and the walk moves
    // on.
    for (size_t i = 0; i < n; i += length[i]) {
        if (repeat[i]) {
            packed.push_back(static_cast<uint8_t>(256 - length[i]));
            packed.push_back(bytes[i]);
        } else {
            packed.push_back(static_cast<uint8_t>(length[i]));
            packed.insert(packed.end(), bytes.begin() + static_cast<ptrdiff_t>(i),
                          bytes.begin() + static_cast<ptrdiff_t>(i + length[i]));
        }
    }
    packed.push_back(0);
    return packed;
}

std::optional<std::vector<uint8_t>> unpackRle(std::span<const uint8_t> packed, uint64_t most) {
    std::vector<uint8_t> out;
    size_t at = 0;
    for (;;) {
        if (at >= packed.size()) {
            return std::nullopt;  // no end
        }
        const uint8_t command = packed[at++];
        if (command == 0) {
            // Bytes after the end command are ignored.
            return out;
        }
        // 1 to 127 is a copy's count as it stands; 128 gives a repeat of 128, and 255 a repeat of
        // 1.
        const size_t count = command < 128 ? command : 256u - command;
        if (out.size() + count > most) {
            return std::nullopt;
        }
        if (command < 128) {
            // `at` never passes the size, so this subtraction cannot wrap.
            if (packed.size() - at < count) {
                return std::nullopt;
            }
            out.insert(out.end(), packed.begin() + static_cast<ptrdiff_t>(at),
                       packed.begin() + static_cast<ptrdiff_t>(at + count));
            at += count;
        } else {
            if (at >= packed.size()) {
                return std::nullopt;
            }
            out.insert(out.end(), count, packed[at++]);
        }
    }
}

}  // namespace morvidex
