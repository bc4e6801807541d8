// Walking the pixels in output order against a palette.
#include "palette/palette_match.h"

#include <algorithm>
#include <vector>

#include "image/pixel_row_cursor.h"

namespace morvidex {

PaletteMatch matchPalette(const TgaImage& image, PaletteIndex& index,
                          std::optional<ColourKey> transparentKey, bool nearest) {
    PaletteMatch match;
    std::vector<bool> assigned(size_t{1} << 18, false);  // colours given their nearest entry
    const PixelRowCursor cursor(image);
    ColourKey lastKey = 0xFFFFFFFF;  // no colour: keys keep their low byte 0
    bool lastAssigned = false;
    for (uint16_t y = 0; y < image.height(); ++y) {
        const PixelRow row = cursor.rowAt(y);
        const ptrdiff_t flagStep = row.step / 3;
        for (uint16_t x = 0; x < row.width; ++x) {
            if (row.transparent != nullptr && row.transparent[x * flagStep] != 0) {
                continue;
            }
            const ColourKey key = keyOf(row.pixel(x));
            if (key == transparentKey) {
                continue;
            }
            if (key != lastKey) {
                lastKey = key;
                const Rgb6 colour = rgb6Of(key);
                uint16_t entry = index.find(colour);
                if (entry == PaletteIndex::kNone) {
                    if (!nearest) {
                        match.complete = false;
                        match.missingColour = key;
                        match.missingX = x;
                        match.missingY = y;
                        return match;
                    }
                    const auto [found, distance] = index.nearest(colour);
                    index.assign(colour, found);
                    assigned[codeOf(colour)] = true;
                    match.worstDistance = std::max(match.worstDistance, distance);
                    entry = found;
                }
                lastAssigned = assigned[codeOf(colour)];
                match.used.set(entry);
            }
            match.nearestPixels += lastAssigned ? 1 : 0;
        }
    }
    return match;
}

}  // namespace morvidex
