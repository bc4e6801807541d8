// The nearest-entry search's cost per colour at each width (eight entries a step with AVX2,
// four with SSE2, one), against a photo's palette of 255 entries gathered where its colours
// are and against one spread over the whole cube.
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "palette/nearest_entry.h"

namespace morvidex {
namespace {

// `count` triples from `seed`, each value in [base, base + span).
std::vector<std::array<uint8_t, 3>> triples(int count, uint32_t seed, uint32_t base,
                                            uint32_t span) {
    std::vector<std::array<uint8_t, 3>> result;
    for (int i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        const uint32_t bits = seed >> 4;
        result.push_back({static_cast<uint8_t>(base + bits % span),
                          static_cast<uint8_t>(base + (bits >> 8) % span),
                          static_cast<uint8_t>(base + (bits >> 16) % span)});
    }
    return result;
}

// A photo's palette gathers where its colours are; the other is spread over the cube.
std::vector<Rgb6> palette(bool gathered) {
    std::vector<Rgb6> entries;
    for (const auto& [r, g, b] : triples(255, 3, gathered ? 12 : 0, gathered ? 32 : 64)) {
        entries.push_back({r, g, b});
    }
    return entries;
}

std::vector<ScaledColour> colours(bool gathered) {
    std::vector<ScaledColour> result;
    for (const auto& [r, g, b] : triples(4096, 5, gathered ? 48 : 0, gathered ? 128 : 256)) {
        result.push_back(scaledOf(r, g, b));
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
