// Searching the entries outwards from a colour's red.
#include "palette/nearest_entry.h"

#include <algorithm>

namespace morvidex {

namespace {

int32_t sumOf(const ScaledColour& colour) {
    return colour.red + colour.green + colour.blue;
}

}  // namespace

NearestEntry::NearestEntry(std::span<const Rgb6> entries) {
    bySum_.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const ScaledColour shown = shownOf(entries[i]);
        bySum_.push_back({shown, sumOf(shown), static_cast<uint16_t>(i)});
    }
    std::stable_sort(bySum_.begin(), bySum_.end(),
                     [](const Shown& a, const Shown& b) { return a.sum < b.sum; });
}

std::pair<uint16_t, uint32_t> NearestEntry::find(ScaledColour colour) const {
    const int32_t sum = sumOf(colour);
    const auto start =
        std::lower_bound(bySum_.begin(), bySum_.end(), sum,
                         [](const Shown& entry, int32_t value) { return entry.sum < value; });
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
        const int64_t d = entry.sum - sum;
        return static_cast<uint64_t>(d * d) > 3 * uint64_t{bestDistance};
    };
    for (auto up = start; up != bySum_.end() && !beyond(*up); ++up) {
        consider(*up);
    }
    for (auto down = start; down != bySum_.begin();) {
        --down;
        if (beyond(*down)) {
            break;
        }
        consider(*down);
    }
    return {best, bestDistance};
}

}  // namespace morvidex
