// Spreading work over threads changes nothing: the same table, the same bytes, the same
// warnings as on one thread, whatever the thread count.
#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <random>
#include <string>
#include <vector>

#include "bench/run_length.h"
#include "common/parallel_work.h"
#include "image/analysed_image.h"
#include "image/colour_table.h"
#include "image/tga_reader.h"
#include "output/blocks/pixel_block.h"
#include "output/include_writer.h"
#include "output/memory_sink.h"
#include "platform/atomic_output_file.h"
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
    // The last is written in more chunks than the pipeline has buffers, so buffers are reused.
    for (const Case& c : {Case{300, 200, 12}, Case{129, 301, 255}, Case{640, 97, 3000},
                          Case{1, 500, 40}, Case{70, 2, 5}, Case{2048, 1100, 255}}) {
        const std::string file = drawing(c.width, c.height, c.colours, c.width);
        Picture image;
        ASSERT_EQ(readTga(asBytes(file), image), ImageError::None);
        std::string expectedBytes;
        std::vector<ColourKey> expectedKeys;
        for (unsigned threads : {1u, 2u, 3u, 7u}) {
            ColourTable table;
            table.collectColours(image, threads);
            table.sortColours();
            MemorySink sink;
            IncludeWriter writer(sink, 1000);  // small, so that chunks and buffer interleave
            const Numbering numbering{OwnColours{table, 200}};
            writePixelBlock(writer, LinePlan::rowsOf(image), numbering,
                            RowFormatter(kAssemblerRows), threads);
            ASSERT_TRUE(writer.flush());
            const std::vector<ColourKey> keys(table.keys().begin(), table.keys().end());
            if (threads == 1) {
                expectedBytes = sink.text;
                expectedKeys = keys;
                continue;
            }
            const std::string context = std::to_string(c.width) + "x" + std::to_string(c.height) +
                                        " on " + std::to_string(threads) + " threads";
            EXPECT_EQ(keys, expectedKeys) << context;
            EXPECT_TRUE(sameBytes(expectedBytes, sink.text)) << context;
        }
    }
}

// Into a file, the workers write their chunks at their places (into a pipe or memory, in
// turn): text before the rows and after them stays where it belongs, whatever the thread
// count, and the file is what the serial writer gives.
TEST(Parallel, ChunksWrittenAtTheirPlacesInAFileGiveTheSameBytes) {
    struct Case {
        uint16_t width, height;
        uint32_t colours;
    };
    // The last has more chunks than there are workers, some chunks of one line.
    for (const Case& c : {Case{900, 700, 255}, Case{3000, 180, 40}, Case{2048, 1100, 255}}) {
        const std::string file = drawing(c.width, c.height, c.colours, c.height);
        Picture image;
        ASSERT_EQ(readTga(asBytes(file), image), ImageError::None);
        ColourTable table;
        table.collectColours(image, 1);
        table.sortColours();
        const Numbering numbering{OwnColours{table, 1}};
        const auto writeAll = [&](ByteSink& sink, unsigned threads) {
            IncludeWriter writer(sink, 1000);
            writer.writeText("; before the rows\r\n");
            writePixelBlock(writer, LinePlan::rowsOf(image), numbering,
                            RowFormatter(kAssemblerRows), threads);
            writer.writeText("; after the rows\r\n");
            return writer.flush();
        };
        MemorySink serial;
        ASSERT_TRUE(writeAll(serial, 1));
        for (unsigned threads : {2u, 6u, 13u}) {
            ScratchDir dir;
            AtomicOutputFile output;
            ASSERT_TRUE(output.create((dir / "rows.inc").string()));
            ASSERT_TRUE(writeAll(output, threads));
            ASSERT_EQ(output.commit(), AtomicOutputFile::CommitError::None);
            EXPECT_TRUE(sameBytes(serial.text, readFile(dir / "rows.inc")))
                << c.width << "x" << c.height << " on " << threads << " threads";
        }
    }
}

// A sink whose third write at a place fails, and nothing else: only the pipeline can tell.
class ThirdPlacedWriteFails : public ByteSink {
  public:
    bool write(std::span<const char>) override { return true; }
    bool openSpan(uint64_t) override { return true; }
    bool writeInSpan(uint64_t, std::span<const char>) override { return ++placed_ != 3; }
    bool closeSpan(uint64_t) override { return true; }

  private:
    std::atomic<int> placed_{0};
};

TEST(Parallel, AFailedWriteAtAPlaceFailsTheWriter) {
    const std::string file = drawing(2048, 1100, 255, 1);
    Picture image;
    ASSERT_EQ(readTga(asBytes(file), image), ImageError::None);
    ColourTable table;
    table.collectColours(image, 1);
    table.sortColours();
    for (unsigned threads : {2u, 6u}) {
        ThirdPlacedWriteFails sink;
        IncludeWriter writer(sink);
        writePixelBlock(writer, LinePlan::rowsOf(image), Numbering{OwnColours{table, 1}},
                        RowFormatter(kAssemblerRows), threads);
        EXPECT_FALSE(writer.ok()) << threads << " threads";
    }
}

// The golden cases' rows, numbered as the include numbers them and as a palette with
// transparency does, are the same through the pipeline as through the serial writer.
TEST(Parallel, GoldenCasesGiveTheSameRowsThroughThePipeline) {
    size_t checked = 0;
    for (const auto& entry : fs::directory_iterator(sourceDir() / "tests" / "cases")) {
        const std::string extension = entry.path().extension().string();
        if (extension != ".tga" && extension != ".png") {
            continue;
        }
        const std::string file = readFile(entry.path());
        AnalysedImage analysed;
        if (analysed.analyse(asBytes(file), {.threads = 1}) != ImageError::None) {
            continue;  // a case the converter refuses has no rows
        }
        const ColourTable& table = analysed.table();
        const ColourKey key = table.count() > 0 ? table.key(0) : 0;
        const Numbering byTable{OwnColours{table, 1}};
        const Numbering withTransparency{OwnColours{table, 0}, key, 7};
        for (const Numbering& numbering : {byTable, withTransparency}) {
            std::string serial;
            for (unsigned threads : {1u, 2u, 5u}) {
                MemorySink sink;
                IncludeWriter writer(sink);
                writePixelBlock(writer, LinePlan::rowsOf(analysed.picture()), numbering,
                                RowFormatter(kAssemblerRows), threads);
                ASSERT_TRUE(writer.flush());
                if (threads == 1) {
                    serial = sink.text;
                    continue;
                }
                EXPECT_TRUE(sameBytes(serial, sink.text))
                    << entry.path().filename() << " on " << threads << " threads";
            }
        }
        ++checked;
    }
    EXPECT_NE(checked, 0u) << "no golden case was read";
}

TEST(Parallel, DecodingGivesTheSamePixelsOnAnyThreadCount) {
    std::mt19937 random(3);
    struct Case {
        const char* name;
        TgaFile file;
        ImageError error = ImageError::None;
    };
    std::vector<Case> cases;
    for (uint32_t alpha : {0xFF000000u, 0u, 1u}) {  // opaque, all transparent, mixed
        std::vector<uint32_t> argb;
        while (argb.size() < 400 * 400) {
            uint32_t value = random() & 0xFFFFFF;
            value |= alpha == 1 ? (random() % 3 == 0 ? 0 : 0xFF000000u) : alpha;
            argb.insert(argb.end(), 1 + random() % 40, value);
        }
        argb.resize(400 * 400);
        TgaFile file;
        file.imageType = 10;
        file.width = file.height = 400;
        file.pixelBits = 32;
        file.descriptor = 0x08;
        appendRunLengthPackets(file.body, argb, 4, 5);  // raw packets of 1 to 5
        cases.push_back({"run-length 32-bit", file});
    }
    TgaFile mapped;
    mapped.colourMapType = 1;
    mapped.imageType = 1;
    mapped.mapFirstIndex = 10;
    mapped.mapLength = 200;
    mapped.mapEntryBits = 24;
    mapped.width = 500;
    mapped.height = 300;
    mapped.pixelBits = 8;
    for (int i = 0; i < 200 * 3; ++i) {
        mapped.body.push_back(static_cast<char>(random()));
    }
    for (int i = 0; i < 500 * 300; ++i) {
        mapped.body.push_back(static_cast<char>(10 + random() % 200));
    }
    cases.push_back({"colour-mapped", mapped});
    TgaFile badIndex = mapped;
    badIndex.body[200 * 3 + 100000] = 5;  // below the first index, in a later segment
    cases.push_back({"bad index late", badIndex, ImageError::Unsupported});
    TgaFile cut = cases[0].file;
    cut.body.resize(cut.body.size() - 3);
    cases.push_back({"run-length cut short", cut, ImageError::Truncated});

    for (const Case& c : cases) {
        const std::string bytes = c.file.bytes();
        const std::span<const uint8_t> view = asBytes(bytes);
        Picture single;
        const ImageError expected = readTga(view, single, 1);
        EXPECT_EQ(expected, c.error) << c.name;
        for (unsigned threads : {2u, 5u}) {
            Picture image;
            EXPECT_EQ(readTga(view, image, threads), expected) << c.name;
            EXPECT_TRUE(std::equal(image.pixels.begin(), image.pixels.end(), single.pixels.begin(),
                                   single.pixels.end()))
                << c.name << " on " << threads << " threads";
        }
    }
}

// The threads a large picture gets are as many as the cores the process may run on (under
// taskset or in a container's set of cores), not the machine's.
TEST(Parallel, ThreadsAreAsManyAsTheCoresThisThreadMayRunOn) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(::sched_getaffinity(0, sizeof(allowed), &allowed), 0);
    std::vector<size_t> cores;
    for (size_t core = 0; core < CPU_SETSIZE; ++core) {
        if (CPU_ISSET(core, &allowed)) {
            cores.push_back(core);
        }
    }
    const uint64_t large = uint64_t{1} << 40;
    EXPECT_EQ(threadCountFor(large, 0, 1024), cores.size());
    for (size_t count : {size_t{1}, size_t{2}}) {
        if (count > cores.size()) {
            continue;
        }
        cpu_set_t fewer;
        CPU_ZERO(&fewer);
        for (size_t k = 0; k < count; ++k) {
            CPU_SET(cores[k], &fewer);
        }
        ASSERT_EQ(::sched_setaffinity(0, sizeof(fewer), &fewer), 0);
        const unsigned got = threadCountFor(large, 0);
        ASSERT_EQ(::sched_setaffinity(0, sizeof(allowed), &allowed), 0);
        EXPECT_EQ(got, count);
        EXPECT_EQ(threadCountFor(large, 5), 5u) << "a count asked for stays";
    }
}

}  // namespace
}  // namespace morvidex::test
