// Expanding indices to colours.
#include "image/expand_indices.h"

namespace morvidex {

bool expandIndices(Picture& picture) {
    if (!picture.heldAsIndices()) {
        return true;
    }
    const uint64_t count = picture.pixelCount();
    LargeBuffer colours = allocateLargeBuffer(count * 3 + 1);
    if (!colours) {
        return false;
    }
    const uint8_t* index = picture.indices.get();
    uint8_t* out = colours.get();
    for (uint64_t i = 0; i < count; ++i, out += 3) {
        const ColourKey key = picture.indexKeys[index[i]];
        out[0] = blueOf(key);
        out[1] = greenOf(key);
        out[2] = redOf(key);
    }
    picture.decoded = std::move(colours);
    picture.pixels = std::span<const uint8_t>(picture.decoded.get(), count * 3);
    picture.indices.reset();
    picture.indexKeys.clear();
    picture.indexTransparent.clear();
    return true;
}

}  // namespace morvidex
