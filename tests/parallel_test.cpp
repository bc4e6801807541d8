// Spreading work over threads changes nothing: the same table, the same bytes, the same
// warnings as on one thread, whatever the thread count.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "image/colour_table.h"
#include "image/tga_image.h"
#include "output/include_writer.h"
#include "output/memory_sink.h"
#include "output/pixel_block.h"
#include "tests/test_support.h"

namespace morvidex::test {
namespace {

// A drawing-like image: runs of equal pixels, a quarter black, `colours` colours.
std::string drawing(uint16_t width, uint16_t height, uint32_t colours, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint32_t> palette;
    for (uint32_t i = 0; i < colours; ++i) {
        palette.push_back((random() & 0xFFFFFF) | 0x010000);
    }
    std::vector<uint32_t> stored;
    while (stored.size() < size_t{width} * height) {
        const uint32_t rgb = random() % 4 == 0 ? 0 : palette[random() % palette.size()];
        stored.insert(stored.end(), 1 + random() % 9, rgb);
    }
    stored.resize(size_t{width} * height);
    return tga24(width, height, 0, stored);
}

TEST(Parallel, SameTableAndBytesOnAnyThreadCount) {
    struct Case {
        uint16_t width, height;
        uint32_t colours;
    };
    for (const Case& c : {Case{300, 200, 12}, Case{129, 301, 255}, Case{640, 97, 3000},
                          Case{1, 500, 40}, Case{70, 2, 5}}) {
        const std::string file = drawing(c.width, c.height, c.colours, c.width);
        TgaImage image;
        ASSERT_EQ(image.read({reinterpret_cast<const uint8_t*>(file.data()), file.size()}),
                  ImageError::None);
        std::string expectedBytes;
        PixelBlockStats expectedStats;
        std::vector<ColourKey> expectedKeys;
        for (unsigned threads : {1u, 2u, 3u, 7u}) {
            ColourTable table;
            table.collectColours(image, threads);
            table.sortColours();
            MemorySink sink;
            IncludeWriter writer(sink, 1000);  // small, so that chunks and buffer interleave
            const PixelBlockStats stats = writePixelBlock(writer, image, table, 200, threads);
            ASSERT_TRUE(writer.flush());
            const std::vector<ColourKey> keys(table.keys().begin(), table.keys().end());
            if (threads == 1) {
                expectedBytes = sink.text;
                expectedStats = stats;
                expectedKeys = keys;
                continue;
            }
            const std::string context = std::to_string(c.width) + "x" + std::to_string(c.height) +
                                        " on " + std::to_string(threads) + " threads";
            EXPECT_EQ(keys, expectedKeys) << context;
            EXPECT_TRUE(sameBytes(expectedBytes, sink.text)) << context;
            EXPECT_EQ(stats.missingPixels, expectedStats.missingPixels) << context;
            EXPECT_EQ(stats.firstMissingX, expectedStats.firstMissingX) << context;
            EXPECT_EQ(stats.firstMissingY, expectedStats.firstMissingY) << context;
            EXPECT_EQ(stats.oversizedValues, expectedStats.oversizedValues) << context;
        }
    }
}

}  // namespace
}  // namespace morvidex::test
