// The colour table's cost per pixel at 12, 255 and 999 colours: collecting and finding.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "image/colour_table.h"

namespace morvidex {
namespace {

// A 1024x1024 drawing-like picture: runs of 1 to 16 equal pixels, a quarter black.
std::vector<uint8_t> drawing(uint32_t colours) {
    std::mt19937 random(1);
    std::vector<uint32_t> palette;
    for (uint32_t i = 0; i < colours; ++i) {
        palette.push_back((random() & 0xFFFFFF) | 1);
    }
    std::vector<uint8_t> bytes;
    size_t next = 0;
    while (bytes.size() < 1024 * 1024 * 3) {
        const uint32_t rgb = next < palette.size() ? palette[next++]
                             : random() % 4 == 0   ? 0
                                                   : palette[random() % palette.size()];
        for (uint32_t k = 1 + random() % 16; k > 0 && bytes.size() < 1024 * 1024 * 3; --k) {
            bytes.push_back(static_cast<uint8_t>(rgb));
            bytes.push_back(static_cast<uint8_t>(rgb >> 8));
            bytes.push_back(static_cast<uint8_t>(rgb >> 16));
        }
    }
    return bytes;
}

void collect(benchmark::State& state) {
    const std::vector<uint8_t> pixels = drawing(static_cast<uint32_t>(state.range(0)));
    for (auto _ : state) {
        ColourTable table;
        table.collectColours(pixels);
        benchmark::DoNotOptimize(table.count());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1024 * 1024);
}
BENCHMARK(collect)->Arg(12)->Arg(255)->Arg(999);

void find(benchmark::State& state) {
    const std::vector<uint8_t> pixels = drawing(static_cast<uint32_t>(state.range(0)));
    ColourTable table;
    table.collectColours(pixels);
    table.sortColours();
    for (auto _ : state) {
        uint32_t sum = 0;
        for (size_t i = 0; i < pixels.size(); i += 3) {
            sum += table.findColour(keyOf(&pixels[i])).value_or(0);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1024 * 1024);
}
BENCHMARK(find)->Arg(12)->Arg(255)->Arg(999);

}  // namespace
}  // namespace morvidex
