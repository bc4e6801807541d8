// Writing the pixel block of a 1024x1024 image into memory, on one thread and on as many
// as the converter would use.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/drawing.h"
#include "image/colour_table.h"
#include "image/tga_reader.h"
#include "output/blocks/pixel_block.h"
#include "output/include_writer.h"
#include "output/memory_sink.h"

namespace morvidex {
namespace {

// A 1024x1024 uncompressed 24-bit file of drawing-like pixels.
std::vector<uint8_t> tgaFile(uint32_t colours) {
    std::vector<uint8_t> file(18, 0);
    file[2] = 2;    // true colour
    file[13] = 4;   // width 1024
    file[15] = 4;   // height 1024
    file[16] = 24;  // bits per pixel
    const std::vector<uint8_t> pixels = drawingPixels(colours, 1024 * 1024);
    file.insert(file.end(), pixels.begin(), pixels.end());
    return file;
}

void pixelBlock(benchmark::State& state) {
    const std::vector<uint8_t> file = tgaFile(static_cast<uint32_t>(state.range(0)));
    Picture image;
    if (readTga(file, image) != ImageError::None) {
        state.SkipWithError("bad image");
        return;
    }
    ColourTable table;
    table.collectColours(image);
    table.sortColours();
    const LinePlan plan = LinePlan::rowsOf(image);
    const RowFormatter rows(kAssemblerRows);
    size_t bytes = 0;
    for (auto _ : state) {
        MemorySink sink;
        sink.text.reserve(8 << 20);
        IncludeWriter writer(sink);
        writePixelBlock(writer, plan, Numbering{OwnColours{table}}, rows,
                        static_cast<unsigned>(state.range(1)));
        writer.flush();
        bytes = sink.text.size();
        benchmark::DoNotOptimize(sink.text.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1024 * 1024);
}
// Colours, then threads (0: as the converter chooses).
BENCHMARK(pixelBlock)->ArgsProduct({{12, 255}, {1, 0}})->UseRealTime();

}  // namespace
}  // namespace morvidex
