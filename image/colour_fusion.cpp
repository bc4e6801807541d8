// Finding palette entries of the same 6-bit colour.
#include "image/colour_fusion.h"

#include <unordered_map>

#include "image/pixel_row_cursor.h"

namespace morvidex {

std::optional<ColourFusion> findColourFusion(const AnalysedImage& analysed) {
    const ColourTable& table = analysed.table();
    std::unordered_map<ColourKey, ColourKey> firstWithColour;  // 6-bit colour -> its first key
    std::optional<ColourFusion> fusion;
    for (ColourKey key : table.keys()) {
        const auto [earlier, isNew] = firstWithColour.emplace(codeOf(rgb6Of(key)), key);
        if (isNew) {
            continue;
        }
        if (!fusion) {
            fusion = ColourFusion{};
            fusion->first = earlier->second;
            fusion->second = key;
        }
        ++fusion->duplicates;
    }
    if (!fusion) {
        return fusion;
    }
    const PixelRowCursor cursor(analysed.picture());
    for (uint16_t y = 0; y < analysed.picture().height; ++y) {
        const PixelRow row = cursor.rowAt(y);
        for (uint16_t x = 0; x < row.width; ++x) {
            if (row.keyAt(x) == fusion->second) {
                fusion->secondX = x;
                fusion->secondY = y;
                return fusion;
            }
        }
    }
    return fusion;
}

}  // namespace morvidex
