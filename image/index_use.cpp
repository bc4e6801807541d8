// Finding the first place of each index, part of the pixels a thread.
#include "image/index_use.h"

#include <algorithm>
#include <array>
#include <new>

#include "common/parallel_work.h"

namespace morvidex {

namespace {

constexpr uint64_t kNever = UINT64_MAX;

// The first place of each index in pixels [first, end), the walk ending once every index of
// the palette is met.
void firstPlaces(const uint8_t* indices, uint64_t first, uint64_t end, size_t paletteSize,
                 std::array<uint64_t, 256>& places) {
    places.fill(kNever);
    size_t met = 0;
    for (uint64_t i = first; i < end && met < paletteSize; ++i) {
        uint64_t& place = places[indices[i]];
        if (place == kNever) {
            place = i;
            ++met;
        }
    }
}

}  // namespace

std::optional<std::vector<uint8_t>> indicesInOrderOfUse(const Picture& picture, unsigned threads) {
    const uint64_t count = picture.pixelCount();
    const uint8_t* indices = picture.indices.get();
    const size_t paletteSize = std::min<size_t>(256, picture.indexTransparent.size());
    threads = threadCountFor(count, threads);
    std::vector<std::array<uint64_t, 256>> parts;
    try {
        parts.resize(std::max(1u, threads));
        // The first part alone ends the walk early where it meets every index; the rest are
        // needed only where it does not.
        firstPlaces(indices, 0, threads > 1 ? count / threads : count, paletteSize, parts[0]);
        const auto unmet = std::count(parts[0].begin(), parts[0].begin() + paletteSize, kNever);
        if (threads > 1 && unmet > 0) {
            const bool done = runOnThreads(threads - 1, [&](unsigned part) {
                const unsigned k = part + 1;
                firstPlaces(indices, count * k / threads, count * (k + 1) / threads, paletteSize,
                            parts[k]);
            });
            if (!done) {
                return std::nullopt;
            }
        }
        std::array<uint64_t, 256> places = parts[0];
        for (size_t k = 1; unmet > 0 && k < parts.size(); ++k) {
            for (size_t index = 0; index < places.size(); ++index) {
                places[index] = std::min(places[index], parts[k][index]);
            }
        }
        std::vector<uint8_t> used;
        for (size_t index = 0; index < places.size(); ++index) {
            if (places[index] != kNever) {
                used.push_back(static_cast<uint8_t>(index));
            }
        }
        std::sort(used.begin(), used.end(),
                  [&places](uint8_t a, uint8_t b) { return places[a] < places[b]; });
        return used;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

}  // namespace morvidex
