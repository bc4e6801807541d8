// The 6-bit colour table of a palette.
#include "palette/palette_index.h"

#include <algorithm>

namespace morvidex {

PaletteIndex::PaletteIndex(const Palette& palette, std::optional<uint16_t> skip,
                           std::optional<uint16_t> avoid, std::span<const uint16_t> held)
    : palette_(palette),
      skip_(skip),
      held_(held.begin(), held.end()),
      avoid_(avoid),
      entries_(new uint16_t[size_t{1} << 18]) {
    std::fill_n(entries_.get(), size_t{1} << 18, kNone);
    auto isHeld = [&](size_t i) { return std::find(held_.begin(), held_.end(), i) != held_.end(); };
    for (size_t i = palette.entries.size(); i-- > 0;) {
        if (skip != i && avoid != i && !isHeld(i)) {
            entries_[codeOf(palette.entries[i])] = static_cast<uint16_t>(i);
        }
    }
    if (avoid && *avoid < palette.entries.size() && skip != avoid) {
        uint16_t& entry = entries_[codeOf(palette.entries[*avoid])];
        entry = entry == kNone ? *avoid : entry;
    }
}

std::pair<uint16_t, uint32_t> PaletteIndex::nearest(Rgb6 colour) const {
    uint16_t best = kNone;
    uint32_t bestDistance = UINT32_MAX;
    for (size_t i = 0; i < palette_.entries.size(); ++i) {
        if (skip_ == i || std::find(held_.begin(), held_.end(), i) != held_.end()) {
            continue;
        }
        const Rgb6& entry = palette_.entries[i];
        auto square = [](int a, int b) { return static_cast<uint32_t>((a - b) * (a - b)); };
        const uint32_t distance = square(entry.red, colour.red) +
                                  square(entry.green, colour.green) +
                                  square(entry.blue, colour.blue);
        if (distance < bestDistance || (distance == bestDistance && best == avoid_)) {
            best = static_cast<uint16_t>(i);
            bestDistance = distance;
        }
    }
    return {best, bestDistance};
}

}  // namespace morvidex
