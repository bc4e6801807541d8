// The colour table's cost per pixel at 12, 255 and 999 colours: collecting (on one thread
// and on as many as the converter would use) and finding.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/drawing.h"
#include "image/colour_table.h"

namespace morvidex {
namespace {

void collect(benchmark::State& state) {
    const std::vector<uint8_t> pixels =
        drawingPixels(static_cast<uint32_t>(state.range(0)), 1024 * 1024);
    for (auto _ : state) {
        ColourTable table;
        table.collectColours(pixels, static_cast<unsigned>(state.range(1)));
        benchmark::DoNotOptimize(table.count());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1024 * 1024);
}
// Colours, then threads (0: as the converter chooses). 998, not 999: a table that fills up
// ends the walk at once, and this measures the walk over the whole picture.
BENCHMARK(collect)->ArgsProduct({{12, 255, 998}, {1, 0}})->UseRealTime();

void find(benchmark::State& state) {
    const std::vector<uint8_t> pixels =
        drawingPixels(static_cast<uint32_t>(state.range(0)), 1024 * 1024);
    ColourTable table;
    table.collectColours(pixels, 1);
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
