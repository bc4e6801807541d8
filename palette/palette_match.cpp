// Walking the pixels in output order against a palette.
#include "palette/palette_match.h"

#include <algorithm>
#include <vector>

#include "common/parallel_work.h"
#include "image/pixel_row_cursor.h"

namespace morvidex {

namespace {

// Rows [first, end) against the palette: the entries used, and the first pixel (in output
// order) whose colour is missing. With `nearest`, a missing colour is given its nearest entry
// in `index` instead, and the pixels that take one are counted; without, `index` is only read.
PaletteMatch matchRows(const Picture& image, PaletteIndex& index,
                       std::optional<ColourKey> transparentKey, uint16_t first, uint16_t end,
                       bool nearest) {
    PaletteMatch match;
    std::vector<bool> assigned(nearest ? size_t{1} << 18 : 0, false);  // given their nearest
    const PixelRowCursor cursor(image);
    ColourKey lastKey = 0xFFFFFFFF;  // no colour: keys keep their low byte 0
    bool lastAssigned = false;
    for (uint16_t y = first; y < end; ++y) {
        const PixelRow row = cursor.rowAt(y);
        const ptrdiff_t flagStep = row.flagStep();
        for (uint16_t x = 0; x < row.width; ++x) {
            if (row.transparent != nullptr && row.transparent[x * flagStep] != 0) {
                continue;
            }
            const ColourKey key = row.keyAt(x);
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
                lastAssigned = nearest && assigned[codeOf(colour)];
                match.used.set(entry);
            }
            match.nearestPixels += lastAssigned ? 1 : 0;
        }
    }
    return match;
}

}  // namespace

std::optional<PaletteMatch> matchPaletteByTable(const Picture& image, const ColourTable& table,
                                                const PaletteIndex& index) {
    if (image.transparent.get() != nullptr || table.count() >= kMaxColours) {
        return std::nullopt;
    }
    PaletteMatch match;
    auto use = [&](ColourKey key) {
        const uint16_t entry = index.find(rgb6Of(key));
        if (entry != PaletteIndex::kNone) {
            match.used.set(entry);
        }
        return entry != PaletteIndex::kNone;
    };
    if (table.blackSeen() && !use(0)) {
        return std::nullopt;
    }
    for (ColourKey key : table.keys()) {
        if (!use(key)) {
            return std::nullopt;
        }
    }
    return match;
}

PaletteMatch matchPalette(const Picture& image, PaletteIndex& index,
                          std::optional<ColourKey> transparentKey, bool nearest) {
    // Large images are checked on several threads, each a run of rows; nearest matching
    // changes the index as it goes, so it stays on one.
    const unsigned threads =
        nearest ? 1 : std::min<unsigned>(threadCountFor(image.pixelCount(), 0), image.height);
    if (threads > 1) {
        std::vector<PaletteMatch> parts(threads);
        const uint32_t perPart = image.height / threads;
        const bool done = runOnThreads(threads, [&](unsigned part) {
            const uint32_t first = part * perPart;
            const uint32_t end = part + 1 == threads ? image.height : first + perPart;
            parts[part] = matchRows(image, index, transparentKey, static_cast<uint16_t>(first),
                                    static_cast<uint16_t>(end), false);
        });
        if (done) {
            PaletteMatch match;
            for (const PaletteMatch& part : parts) {
                if (!part.complete) {
                    return part;  // the first part with a missing colour has the first one
                }
                match.used |= part.used;
            }
            return match;
        }
    }
    return matchRows(image, index, transparentKey, 0, image.height, nearest);
}

}  // namespace morvidex
