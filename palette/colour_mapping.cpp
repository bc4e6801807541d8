// Mapping pixels onto entries, plain, by an ordered threshold, or by error diffusion.
#include "palette/colour_mapping.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "common/parallel_work.h"
#include "image/expand_indices.h"
#include "palette/dither_search.h"
#include "palette/nearest_entry.h"

namespace morvidex {

namespace {

// The 8 x 8 Bayer matrix: 64 thresholds, so that between two neighbouring entries 64 mixes
// can be told apart (a 4 x 4 matrix has 16, which bands visibly where entries lie far apart),
// and a period of 8 pixels that divides 320 and 200.
constexpr std::array<std::array<uint8_t, 8>, 8> kBayer = {{
    {0, 32, 8, 40, 2, 34, 10, 42},
    {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},
    {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},
    {63, 31, 55, 23, 61, 29, 53, 21},
}};

// Finds entries for 8-bit colours, with a direct-mapped cache of the colours met lately.
class EntryFinder {
  public:
    explicit EntryFinder(std::span<const Rgb6> entries) : search_(entries) {
        keys_.fill(kNoColourKey);
    }

    uint16_t find(uint8_t red, uint8_t green, uint8_t blue) {
        const ColourKey key =
            (ColourKey{red} << 24) | (ColourKey{green} << 16) | (ColourKey{blue} << 8);
        const uint32_t slot = slotOfKey<kBits>(key);
        if (keys_[slot] != key) {
            keys_[slot] = key;
            entries_[slot] = search_.find(scaledOf(red, green, blue)).first;
        }
        return entries_[slot];
    }

  private:
    static constexpr uint32_t kBits = 14;
    NearestEntry search_;
    std::array<ColourKey, size_t{1} << kBits> keys_;
    std::array<uint16_t, size_t{1} << kBits> entries_{};
};

// Each entry's colour as the mapped pixels hold it: blue, green, red of 8 bits.
std::vector<std::array<uint8_t, 3>> pixelColours(std::span<const Rgb6> entries,
                                                 std::optional<ColourKey> transparentKey) {
    std::vector<std::array<uint8_t, 3>> colours;
    for (const Rgb6& entry : entries) {
        std::array<uint8_t, 3> bgr = {widen6(entry.blue), widen6(entry.green), widen6(entry.red)};
        if (keyOf(bgr.data()) == transparentKey) {
            bgr[0] ^= 1;  // the same 6-bit colour, but not the transparent one
        }
        colours.push_back(bgr);
    }
    return colours;
}

// How far an ordered threshold reaches around each colour: as far as from its nearest entry
// to the next entry nearest it, so that where entries lie far apart (the few of a sunset's
// glow) the threshold spans the whole gap and leaves no band, and where they lie close it adds
// no more grain than needed. The next entry is sought among the nearest entry's 8 nearest
// others, whose distances are known in whole 8-bit steps.
class OrderedSpread {
  public:
    explicit OrderedSpread(std::span<const Rgb6> entries) : shown_(entries.size()) {
        for (size_t i = 0; i < entries.size(); ++i) {
            shown_[i] = shownOf(entries[i]);
        }
        neighbours_.resize(entries.size());
        std::vector<std::pair<uint32_t, uint16_t>> others;
        for (size_t i = 0; i < entries.size(); ++i) {
            others.clear();
            for (size_t j = 0; j < entries.size(); ++j) {
                if (!(entries[j] == entries[i])) {
                    others.emplace_back(distanceOf(shown_[i], shown_[j]), static_cast<uint16_t>(j));
                }
            }
            const size_t kept = std::min(others.size(), kNeighbours);
            std::partial_sort(others.begin(), others.begin() + static_cast<ptrdiff_t>(kept),
                              others.end());
            for (size_t k = 0; k < kept; ++k) {
                // Whole 8-bit steps: the root is exact enough in double, and the same everywhere.
                const auto root =
                    static_cast<int64_t>(std::sqrt(static_cast<double>(others[k].first)));
                neighbours_[i].push_back(
                    {others[k].second, static_cast<int32_t>((root + 31) / 63)});
            }
        }
    }

    // The reach for a colour whose nearest entry is `nearest`.
    int32_t at(ScaledColour colour, uint16_t nearest) const {
        uint32_t best = UINT32_MAX;
        int32_t spread = 0;
        for (const Neighbour& next : neighbours_[nearest]) {
            const uint32_t d = distanceOf(colour, shown_[next.position]);
            if (d < best) {
                best = d;
                spread = next.spread;
            }
        }
        return spread;
    }

  private:
    static constexpr size_t kNeighbours = 8;
    struct Neighbour {
        uint16_t position;
        int32_t spread;
    };
    std::vector<ScaledColour> shown_;
    std::vector<std::vector<Neighbour>> neighbours_;
};

// Where displayed pixel (x, y) is stored.
struct StoredOrder {
    const Picture& picture;

    size_t indexOf(uint32_t x, uint32_t y) const {
        const uint32_t row = picture.bottomUp ? picture.height - 1u - y : y;
        const uint32_t column = picture.rightToLeft ? picture.width - 1u - x : x;
        return size_t{row} * picture.width + column;
    }

    // Where stored pixel i is displayed, as y x width + x.
    size_t displayedIndexOf(size_t i) const {
        const auto row = static_cast<uint32_t>(i / picture.width);
        const auto column = static_cast<uint32_t>(i % picture.width);
        const uint32_t y = picture.bottomUp ? picture.height - 1u - row : row;
        const uint32_t x = picture.rightToLeft ? picture.width - 1u - column : column;
        return size_t{y} * picture.width + x;
    }
};

// A search costs far more than a pixel's other work: threads pay from a few ten thousand.
unsigned mappingThreadsFor(uint64_t pixels) {
    return threadCountFor(pixels * 16, 0);
}

uint8_t clampChannel(int32_t value) {
    return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

// Floyd-Steinberg over the picture, its rows walked in turn both ways: `put(i, entry)` for
// each opaque pixel, in the order walked (each pixel read before it is put). False when there
// was no memory for it.
template <typename Opaque, typename Put>
bool diffuseErrors(const Picture& picture, std::span<const Rgb6> entries, const Opaque& opaque,
                   Put put) {
    const StoredOrder order{picture};
    const uint8_t* pixels = picture.decoded.get();
    std::unique_ptr<EntryFinder> finder;
    try {
        finder = std::make_unique<EntryFinder>(entries);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Errors in sixteenths of an 8-bit step, for this row and the next, with a column of
    // room at either end; red, green, blue a pixel.
    const size_t width = picture.width;
    std::vector<int32_t> here((width + 2) * 3, 0);
    std::vector<int32_t> below((width + 2) * 3, 0);
    std::vector<std::array<int32_t, 3>> shown;
    for (const Rgb6& entry : entries) {
        auto sixteenths = [](uint8_t level) { return (int32_t{level} * 4080 + 31) / 63; };
        shown.push_back({sixteenths(entry.red), sixteenths(entry.green), sixteenths(entry.blue)});
    }
    for (uint32_t y = 0; y < picture.height; ++y) {
        const bool leftward = (y & 1) != 0;
        std::fill(below.begin(), below.end(), 0);
        for (uint32_t step = 0; step < width; ++step) {
            const uint32_t x = leftward ? static_cast<uint32_t>(width) - 1 - step : step;
            const size_t i = order.indexOf(x, y);
            if (!opaque(i)) {
                continue;  // what flowed here is dropped, and nothing flows on
            }
            const uint8_t* p = pixels + i * 3;
            const int32_t* error = &here[(x + 1) * 3];
            int32_t value[3];
            uint8_t target[3];
            for (int c = 0; c < 3; ++c) {
                value[c] = std::clamp(int32_t{p[2 - c]} * 16 + error[c], 0, 255 * 16);
                target[c] = static_cast<uint8_t>((value[c] + 8) / 16);
            }
            const uint16_t entry = finder->find(target[0], target[1], target[2]);
            put(i, entry);
            // 7/16 ahead, 3/16 behind below, 5/16 below, the rest ahead below.
            const size_t column = size_t{x} + 1;
            const size_t next = leftward ? column - 1 : column + 1;
            const size_t behind = leftward ? column + 1 : column - 1;
            for (size_t c = 0; c < 3; ++c) {
                const int32_t e = value[c] - shown[entry][c];
                const int32_t a = e * 7 / 16, b = e * 3 / 16, d = e * 5 / 16;
                here[next * 3 + c] += a;
                below[behind * 3 + c] += b;
                below[column * 3 + c] += d;
                below[next * 3 + c] += e - a - b - d;
            }
        }
        std::swap(here, below);
    }
    return true;
}

// Each opaque pixel's nearest entry first (spread over threads, as without dithering), then
// the search over the picture in displayed order; the chosen entries' colours are put last.
template <typename Opaque>
bool searchOntoEntries(Picture& picture, std::span<const Rgb6> entries,
                       const std::vector<std::array<uint8_t, 3>>& colours, const Opaque& opaque,
                       unsigned requestedThreads) {
    const size_t count = picture.pixelCount();
    const StoredOrder order{picture};
    uint8_t* pixels = picture.decoded.get();
    std::vector<uint8_t> rgb;
    std::vector<uint8_t> takes;
    std::vector<uint16_t> chosen;
    try {
        rgb.resize(count * 3);
        takes.resize(count);
        chosen.resize(count);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const unsigned threads = requestedThreads != 0 ? requestedThreads : mappingThreadsFor(count);
    const bool found = runOnThreads(threads, [&](unsigned part) {
        const auto finder = std::make_unique<EntryFinder>(entries);
        const auto first = static_cast<uint32_t>(uint64_t{picture.height} * part / threads);
        const auto end = static_cast<uint32_t>(uint64_t{picture.height} * (part + 1) / threads);
        for (uint32_t y = first; y < end; ++y) {
            for (uint32_t x = 0; x < picture.width; ++x) {
                const size_t i = order.indexOf(x, y);
                const size_t at = size_t{y} * picture.width + x;
                const uint8_t* p = pixels + i * 3;
                rgb[at * 3] = p[2];
                rgb[at * 3 + 1] = p[1];
                rgb[at * 3 + 2] = p[0];
                takes[at] = opaque(i) ? 1 : 0;
                chosen[at] = takes[at] != 0 ? finder->find(p[2], p[1], p[0]) : 0;
            }
        }
    });
    // Floyd-Steinberg's choice, which the search's picture must be as near, once blurred.
    std::vector<uint16_t> smooth;
    try {
        smooth.resize(count);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!found || !diffuseErrors(picture, entries, opaque, [&](size_t i, uint16_t entry) {
            smooth[order.displayedIndexOf(i)] = entry;
        })) {
        return false;
    }
    if (!searchEntries(picture.width, picture.height, rgb, takes, entries, smooth, chosen,
                       threads)) {
        return false;
    }
    for (uint32_t y = 0; y < picture.height; ++y) {
        for (uint32_t x = 0; x < picture.width; ++x) {
            const size_t at = size_t{y} * picture.width + x;
            if (takes[at] != 0) {
                std::memcpy(pixels + order.indexOf(x, y) * 3, colours[chosen[at]].data(), 3);
            }
        }
    }
    return true;
}

}  // namespace

bool mapOntoEntries(Picture& picture, std::span<const Rgb6> entries, Dither dither,
                    std::optional<ColourKey> transparentKey, unsigned requestedThreads) {
    const uint64_t count = picture.pixelCount();
    if (!expandIndices(picture)) {
        return false;
    }
    if (picture.decoded.get() != picture.pixels.data()) {
        LargeBuffer copy = allocateLargeBuffer(count * 3 + 1);
        if (!copy) {
            return false;
        }
        std::memcpy(copy.get(), picture.pixels.data(), count * 3);
        picture.decoded = std::move(copy);
        picture.pixels = std::span<const uint8_t>(picture.decoded.get(), count * 3);
    }
    uint8_t* pixels = picture.decoded.get();

    const std::vector<std::array<uint8_t, 3>> colours = pixelColours(entries, transparentKey);
    const uint8_t* flags = picture.transparent.get();
    auto opaque = [&](size_t i) {
        return (flags == nullptr || flags[i] == 0) && keyOf(pixels + i * 3) != transparentKey;
    };
    auto put = [&](size_t i, uint16_t entry) {
        std::memcpy(pixels + i * 3, colours[entry].data(), 3);
    };

    const StoredOrder order{picture};
    if (dither == Dither::Search) {
        return searchOntoEntries(picture, entries, colours, opaque, requestedThreads);
    }
    if (dither != Dither::FloydSteinberg) {
        // Each pixel on its own: spread over threads, each with its own cache.
        std::optional<OrderedSpread> spreads;
        if (dither == Dither::Ordered) {
            try {
                spreads.emplace(entries);
            } catch (const std::bad_alloc&) {
                return false;
            }
        }
        const unsigned threads =
            requestedThreads != 0 ? requestedThreads : mappingThreadsFor(count);
        // The work in stretches of 4096 pixels (whole rows of about as many where the place
        // matters), each to whichever thread is free: threads start late here, and stretches
        // differ in how many colours they search for.
        constexpr size_t kStretchPixels = 4096;
        const bool byRow = dither != Dither::None;
        const size_t units = byRow ? picture.height : count;
        const size_t perStretch =
            byRow ? std::max<size_t>(1, kStretchPixels / std::max<size_t>(1, picture.width))
                  : kStretchPixels;
        const size_t stretches = (units + perStretch - 1) / perStretch;
        std::atomic<size_t> nextStretch{0};
        const bool done = runOnThreads(threads, [&](unsigned) {
            // Made at the first stretch: a thread that starts after the last is taken makes
            // none of its cache's pages.
            std::unique_ptr<EntryFinder> finder;
            for (size_t stretch = nextStretch.fetch_add(1, std::memory_order_relaxed);
                 stretch < stretches;
                 stretch = nextStretch.fetch_add(1, std::memory_order_relaxed)) {
                if (!finder) {
                    finder = std::make_unique<EntryFinder>(entries);
                }
                const size_t first = stretch * perStretch;
                const size_t end = std::min(units, first + perStretch);
                if (!byRow) {
                    // No place matters: the pixels in stored order.
                    for (size_t i = first; i < end; ++i) {
                        if (opaque(i)) {
                            const uint8_t* p = pixels + i * 3;
                            put(i, finder->find(p[2], p[1], p[0]));
                        }
                    }
                    continue;
                }
                for (auto y = static_cast<uint32_t>(first); y < end; ++y) {
                    for (uint32_t x = 0; x < picture.width; ++x) {
                        const size_t i = order.indexOf(x, y);
                        if (!opaque(i)) {
                            continue;
                        }
                        const uint8_t* p = pixels + i * 3;
                        const int32_t spread =
                            spreads->at(scaledOf(p[2], p[1], p[0]), finder->find(p[2], p[1], p[0]));
                        const int32_t offset = (2 * kBayer[y & 7][x & 7] - 63) * spread / 128;
                        put(i,
                            finder->find(clampChannel(p[2] + offset), clampChannel(p[1] + offset),
                                         clampChannel(p[0] + offset)));
                    }
                }
            }
        });
        if (!done) {
            return false;
        }
    } else if (!diffuseErrors(picture, entries, opaque, put)) {
        return false;
    }
    return true;
}

}  // namespace morvidex
