// Searching the entries outwards from a colour's red.
#include "palette/nearest_entry.h"

#include <algorithm>

namespace morvidex {

NearestEntry::NearestEntry(std::span<const Rgb6> entries) {
    byRed_.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        byRed_.push_back({shownOf(entries[i]), static_cast<uint16_t>(i)});
    }
    std::stable_sort(byRed_.begin(), byRed_.end(), [](const Shown& a, const Shown& b) {
        return a.colour.red < b.colour.red;
    });
}

std::pair<uint16_t, uint32_t> NearestEntry::find(ScaledColour colour) const {
    const auto start = std::lower_bound(
        byRed_.begin(), byRed_.end(), colour.red,
        [](const Shown& entry, int32_t red) { return entry.colour.red < red; });
    uint16_t best = UINT16_MAX;
    uint32_t bestDistance = UINT32_MAX;
    auto consider = [&](const Shown& entry) {
        const uint32_t distance = distanceOf(entry.colour, colour);
        if (distance < bestDistance || (distance == bestDistance && entry.position < best)) {
            best = entry.position;
            bestDistance = distance;
        }
    };
    auto beyond = [&](const Shown& entry) {
        const int64_t d = entry.colour.red - colour.red;
        return static_cast<uint64_t>(d * d) > bestDistance;
    };
    for (auto up = start; up != byRed_.end() && !beyond(*up); ++up) {
        consider(*up);
    }
    for (auto down = start; down != byRed_.begin();) {
        --down;
        if (beyond(*down)) {
            break;
        }
        consider(*down);
    }
    return {best, bestDistance};
}

}  // namespace morvidex
