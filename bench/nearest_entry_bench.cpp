// The nearest-entry search's cost per colour at each width (eight entries a step with AVX2,
// four with SSE2, one), against a photo's palette of 255 entries gathered where its colours
// are and against one spread over the whole cube.
#include <benchmark/benchmark.h>

#include <vector>

#include "palette/nearest_entry.h"

namespace morvidex {
namespace {

// Entries and colours from one generator: `gathered` keeps both in part of the cube.
std::vector<Rgb6> palette(bool gathered) {
    std::vector<Rgb6> entries;
    uint32_t seed = 3;
    for (int i = 0; i < 255; ++i) {
        seed = seed * 1103515245u + 12345u;
        const uint32_t bits = seed >> 8;
        const uint32_t span = gathered ? 32 : 64;
        const uint32_t base = gathered ? 12 : 0;
        entries.push_back({static_cast<uint8_t>(base + bits % span),
                           static_cast<uint8_t>(base + (bits >> 6) % span),
                           static_cast<uint8_t>(base + (bits >> 12) % span)});
    }
    return entries;
}

std::vector<ScaledColour> colours(bool gathered) {
    std::vector<ScaledColour> result;
    uint32_t seed = 5;
    for (int i = 0; i < 4096; ++i) {
        seed = seed * 1103515245u + 12345u;
        const uint32_t bits = seed >> 4;
        const uint32_t span = gathered ? 128 : 256;
        const uint32_t base = gathered ? 48 : 0;
        result.push_back(scaledOf(static_cast<uint8_t>(base + bits % span),
                                  static_cast<uint8_t>(base + (bits >> 8) % span),
                                  static_cast<uint8_t>(base + (bits >> 16) % span)));
    }
    return result;
}

// Width (0 eight, 1 four, 2 one), then whether the palette and colours are gathered.
void nearest(benchmark::State& state) {
    const bool gathered = state.range(1) != 0;
    const NearestEntry search(palette(gathered), static_cast<NearestEntry::Width>(state.range(0)));
    const std::vector<ScaledColour> queries = colours(gathered);
    for (auto _ : state) {
        uint32_t sum = 0;
        for (const ScaledColour& colour : queries) {
            sum += search.find(colour).first;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(queries.size()));
}
BENCHMARK(nearest)->ArgsProduct({{0, 1, 2}, {1, 0}});

}  // namespace
}  // namespace morvidex
