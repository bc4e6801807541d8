// One walk over the pixels for each count.
#include "image/colour_count.h"

#include <new>
#include <vector>

#include "image/index_use.h"

namespace morvidex {

namespace {

bool flagged(const Picture& picture, uint64_t i) {
    return picture.transparent && picture.transparent.get()[i] != 0;
}

}  // namespace

uint64_t countColours(const Picture& picture, std::optional<ColourKey> excluded,
                      bool blackIsColour) {
    std::vector<uint64_t> seen;
    try {
        seen.assign((size_t{1} << 24) / 64, 0);  // a bit for each 24-bit colour
    } catch (const std::bad_alloc&) {
        return 0;
    }
    uint64_t count = 0;
    const auto note = [&](ColourKey key, bool transparent) {
        if (transparent || key == excluded || (key == 0 && !blackIsColour)) {
            return;
        }
        const uint32_t colour = key >> 8;
        uint64_t& word = seen[colour / 64];
        const uint64_t bit = uint64_t{1} << (colour % 64);
        count += (word & bit) == 0 ? 1 : 0;
        word |= bit;
    };
    if (picture.heldAsIndices()) {
        // Each index's colour once: the indices used stand for the pixels.
        const auto used = indicesInOrderOfUse(picture);
        for (const uint8_t index : used.value_or(std::vector<uint8_t>{})) {
            note(picture.indexKeys[index], picture.indexTransparent[index] != 0);
        }
        return count;
    }
    const uint8_t* p = picture.pixels.data();
    for (uint64_t i = 0; i < picture.pixelCount(); ++i, p += 3) {
        note(keyOf(p), flagged(picture, i));
    }
    return count;
}

}  // namespace morvidex
