// Writing the pixel block of a 1024x1024 image into memory.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "image/colour_table.h"
#include "image/tga_image.h"
#include "output/include_writer.h"
#include "output/memory_sink.h"
#include "output/pixel_block.h"

namespace morvidex {
namespace {

std::vector<uint8_t> tgaFile(uint32_t colours) {
    std::mt19937 random(1);
    std::vector<uint8_t> file(18, 0);
    file[2] = 2;
    file[12] = 0;
    file[13] = 4;  // width 1024
    file[14] = 0;
    file[15] = 4;  // height 1024
    file[16] = 24;
    std::vector<uint32_t> palette;
    for (uint32_t i = 0; i < colours; ++i) {
        palette.push_back((random() & 0xFFFFFF) | 1);
    }
    const size_t end = 18 + 1024 * 1024 * 3;
    while (file.size() < end) {
        const uint32_t rgb = random() % 4 == 0 ? 0 : palette[random() % palette.size()];
        for (uint32_t k = 1 + random() % 16; k > 0 && file.size() < end; --k) {
            file.push_back(static_cast<uint8_t>(rgb));
            file.push_back(static_cast<uint8_t>(rgb >> 8));
            file.push_back(static_cast<uint8_t>(rgb >> 16));
        }
    }
    return file;
}

void pixelBlock(benchmark::State& state) {
    const std::vector<uint8_t> file = tgaFile(static_cast<uint32_t>(state.range(0)));
    TgaImage image;
    if (image.read(file) != ImageError::None) {
        state.SkipWithError("bad image");
        return;
    }
    ColourTable table;
    table.collectColours(image);
    table.sortColours();
    size_t bytes = 0;
    for (auto _ : state) {
        MemorySink sink;
        sink.text.reserve(8 << 20);
        IncludeWriter writer(sink);
        writePixelBlock(writer, image, table, 1);
        writer.flush();
        bytes = sink.text.size();
        benchmark::DoNotOptimize(sink.text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1024 * 1024);
}
BENCHMARK(pixelBlock)->Arg(12)->Arg(255);

}  // namespace
}  // namespace morvidex
