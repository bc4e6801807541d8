// The quick PNG decoding (one inflate call, rows unfiltered by hand) against the careful one
// (libspng row by row): the same pictures where it takes a file, and every damaged file left to
// the careful way, so that what is refused, and how, is as before.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "image/expand_indices.h"
#include "image/png_decoder.h"
#include "image/png_unfilter.h"
#include "tests/test_support.h"

namespace morvidex::test {
namespace {

std::string bytesOf(const LargeBuffer& buffer, size_t size) {
    return buffer ? std::string(reinterpret_cast<const char*>(buffer.get()), size) : std::string();
}

// Where two pictures differ, or empty.
std::string differenceOf(const Picture& a, const Picture& b) {
    const size_t count = a.pixelCount();
    if (a.width != b.width || a.height != b.height) {
        return "sizes differ";
    }
    const std::string pixelsA(a.pixels.begin(), a.pixels.end());
    const std::string pixelsB(b.pixels.begin(), b.pixels.end());
    if (const ::testing::AssertionResult same = sameBytes(pixelsB, pixelsA); !same) {
        return std::string("pixels differ: ") + same.message();
    }
    if (bytesOf(a.transparent, count) != bytesOf(b.transparent, count)) {
        return "transparency flags differ";
    }
    if (bytesOf(a.indices, count) != bytesOf(b.indices, count) ||
        a.transparentIndex != b.transparentIndex) {
        return "indices differ";
    }
    if (a.translucentPixels != b.translucentPixels) {
        return "translucent counts differ";
    }
    return "";
}

struct Reading {
    uint8_t alphaThreshold;
    bool keepIndices;
    bool indicesOnly = false;
};
constexpr Reading kReadings[] = {
    {1, false}, {1, true}, {128, false}, {1, false, true}, {128, false, true}};

TEST(PngQuick, TakesEveryNonInterlacedSuiteFileAndDecodesItAsTheCarefulWay) {
    MORVIDEX_NEED_PNG_SUITE(suite);
    int taken = 0;
    int heldAsIndices = 0;
    for (const auto& entry : fs::directory_iterator(suite / "conformance")) {
        const std::string name = entry.path().filename().string();
        const std::string file = readFile(entry.path());
        // PngSuite names say it: the fourth letter is 'i' for an interlaced file.
        const bool interlaced = name.size() > 3 && name[3] == 'i';
        for (const Reading& reading : kReadings) {
            Picture careful;
            const ImageError error = decodePngCarefully(
                asBytes(file), careful, reading.alphaThreshold, reading.keepIndices);
            Picture quick;
            const bool tookIt = decodePngQuickly(asBytes(file), quick, reading.alphaThreshold,
                                                 reading.keepIndices, reading.indicesOnly);
            if (error != ImageError::None) {
                EXPECT_FALSE(tookIt) << name << " is refused the careful way";
                continue;
            }
            EXPECT_EQ(tookIt, !interlaced) << name;
            // An indexed file held as its indices: its colours, expanded, are the careful
            // way's (PngSuite's names say it: "p" before the two digits of the depth).
            const bool indexed = name.size() > 5 && name[4] == '3' && name[5] == 'p';
            EXPECT_EQ(quick.heldAsIndices(), tookIt && reading.indicesOnly && indexed) << name;
            if (quick.heldAsIndices()) {
                ++heldAsIndices;
                EXPECT_TRUE(quick.pixels.empty()) << name;
                ASSERT_TRUE(expandIndices(quick)) << name;
            }
            if (tookIt) {
                EXPECT_EQ(differenceOf(quick, careful), "")
                    << name << " at threshold " << int{reading.alphaThreshold};
                ++taken;
            }
        }
    }
    EXPECT_GT(taken, 100);
    EXPECT_GT(heldAsIndices, 20);
}

// Small files of every kind, with each filter type in their rows (libspng's encoder picks
// them row by row), then each of their bytes changed.
std::vector<std::pair<std::string, std::string>> smallFiles() {
    std::mt19937 random(7);
    auto rows = [&](size_t bytes, uint8_t mask) {
        std::string data;
        for (size_t i = 0; i < bytes; ++i) {
            // Runs and gradients, so that every filter wins somewhere.
            data.push_back(static_cast<char>((i % 7 < 3 ? i * 5 : random()) & mask));
        }
        return data;
    };
    const uint32_t w = 13;
    const uint32_t h = 6;
    std::vector<std::pair<std::string, std::string>> files;
    files.emplace_back("rgb8", PngFile{w, h, 2, 8, false, rows(w * h * 3, 0xFF)}.bytes());
    files.emplace_back("rgba8", PngFile{w, h, 6, 8, false, rows(w * h * 4, 0xFF)}.bytes());
    files.emplace_back("rgb16", PngFile{w, h, 2, 16, false, rows(w * h * 6, 0xFF)}.bytes());
    files.emplace_back("greyalpha16", PngFile{w, h, 4, 16, false, rows(w * h * 4, 0xFF)}.bytes());
    files.emplace_back("grey2", PngFile{w, h, 0, 2, false, rows(4 * h, 0xFF)}.bytes());
    files.emplace_back("indexed4", PngFile{w,
                                           h,
                                           3,
                                           4,
                                           false,
                                           rows(7 * h, 0x77),
                                           {0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0x654321,
                                            0xABCDEF, 0xFEDCBA, 0x808080},
                                           {0, 128}}
                                       .bytes());
    return files;
}

TEST(PngQuick, ADamagedFileIsReadAsTheCarefulWayReadsIt) {
    for (const auto& [name, file] : smallFiles()) {
        Picture whole;
        ASSERT_TRUE(decodePngQuickly(asBytes(file), whole)) << name;
        for (size_t at = 8; at < file.size(); ++at) {
            for (const uint8_t change : {uint8_t{0x01}, uint8_t{0x80}, uint8_t{0xFF}}) {
                std::string damaged = file;
                damaged[at] = static_cast<char>(damaged[at] ^ change);
                Picture careful;
                const ImageError expected = decodePngCarefully(asBytes(damaged), careful);
                Picture either;
                const ImageError actual = decodePng(asBytes(damaged), either);
                ASSERT_EQ(actual, expected) << name << ", byte " << at << " ^ " << int{change};
                if (actual == ImageError::None) {
                    ASSERT_EQ(differenceOf(either, careful), "")
                        << name << ", byte " << at << " ^ " << int{change};
                }
            }
        }
    }
}

// Large enough for a second thread to take the buffer's pages ahead of the decoding, and for
// the converted rows to overrun much of where the inflated rows lay: RGB, whose inflated rows
// are longer than its pixels', and indexed, whose are shorter.
TEST(PngQuick, ALargePictureIsDecodedAsTheCarefulWay) {
    const uint32_t w = 2048;
    const uint32_t h = 1400;
    std::mt19937 random(11);
    std::string rgb;
    std::string indices;
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            // Gradients, runs and noise, so that the encoder picks every filter somewhere.
            const uint32_t noise = (x / 64 + y / 64) % 3 == 0 ? random() % 256 : 0;
            const auto level = static_cast<char>((x + y + noise) & 0xFF);
            rgb += std::string{level, static_cast<char>(x >> 3), static_cast<char>(y & 0xF0)};
            indices.push_back(static_cast<char>((x / 16 + y / 16 + noise) % 200));
        }
    }
    std::vector<uint32_t> palette;
    for (uint32_t k = 0; k < 200; ++k) {
        palette.push_back(k * 0x010305);
    }
    const std::pair<const char*, std::string> files[] = {
        {"RGB", PngFile{w, h, 2, 8, false, rgb}.bytes()},
        {"indexed", PngFile{w, h, 3, 8, false, indices, palette}.bytes()},
    };
    for (const auto& [name, file] : files) {
        Picture careful;
        ASSERT_EQ(decodePngCarefully(asBytes(file), careful, 1, true), ImageError::None) << name;
        Picture quick;
        ASSERT_TRUE(decodePngQuickly(asBytes(file), quick, 1, true)) << name;
        EXPECT_EQ(differenceOf(quick, careful), "") << name;
        // Held as its indices, the indexed picture is the same once expanded.
        Picture plain;
        ASSERT_EQ(decodePngCarefully(asBytes(file), plain), ImageError::None) << name;
        Picture held;
        ASSERT_TRUE(decodePngQuickly(asBytes(file), held, 1, false, true)) << name;
        EXPECT_EQ(held.heldAsIndices(), std::string(name) == "indexed") << name;
        ASSERT_TRUE(expandIndices(held)) << name;
        EXPECT_EQ(differenceOf(held, plain), "") << name;
    }
}

// An indexed picture is numbered through its palette (held as its indices, never expanded):
// every output, message and status is what the same picture gives as RGBA, under the options
// that read its rows every way (mirrored, framed, as runs, code and planes, in C and raw) and
// those that read its colours (reduced, keyed, black a colour). The palette holds black, two
// entries of one colour, two of one VGA colour (a warning says where the second is first met),
// a transparent and a translucent entry; the bottom right is frames wholly transparent, the
// last by a key colour.
TEST(PngQuick, AnIndexedPictureIsConvertedAsItsColoursAre) {
    const uint32_t w = 40;
    const uint32_t h = 24;
    const std::vector<uint32_t> palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF,
                                           0xFF0000, 0x808080, 0x123456, 0xFFFFFF,
                                           0x00FFFF, 0xABCDEF, 0x000068, 0x00006B};
    const std::vector<uint8_t> alphas = {255, 255, 255, 255, 255, 0, 128};
    std::string indices;
    std::string rgba;
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t k = x >= 30 && y >= 16   ? 2  // green: the key colour below
                               : x >= 20 && y >= 16 ? 5
                                                    : (x / 3 + y / 2 + (x * y) % 5) %
                                                          static_cast<uint32_t>(palette.size());
            indices.push_back(static_cast<char>(k));
            const uint32_t colour = palette[k];
            const uint8_t alpha = k < alphas.size() ? alphas[k] : 255;
            rgba += std::string{static_cast<char>(colour >> 16), static_cast<char>(colour >> 8),
                                static_cast<char>(colour), static_cast<char>(alpha)};
        }
    }
    const std::string indexed = PngFile{w, h, 3, 8, false, indices, palette, alphas}.bytes();
    const std::string truecolour = PngFile{w, h, 6, 8, false, rgba}.bytes();
    const std::vector<std::vector<std::string>> optionSets = {
        {},
        {"--mirror", "--equates"},
        {"--frames=20x12", "--frame-count=3"},
        {"--frames=10x8", "--sprite=runs"},
        {"--frames=10x8", "--transparent=00FF00"},
        {"--sprite=runs"},
        {"--sprite=compiled"},
        {"--planar"},
        {"--format=c"},
        {"--format=bin"},
        {"--opaque-black", "-a16"},
        {"--transparent=00FF00"},
        {"--alpha-threshold=200"},
        {"--colours=4"},
    };
    for (const std::vector<std::string>& options : optionSets) {
        std::string outputs[2];
        RunResult runs[2];
        for (int kind = 0; kind < 2; ++kind) {
            ScratchDir dir;
            writeFile(dir / "pic.png", kind == 0 ? indexed : truecolour);
            std::vector<std::string> arguments = options;
            arguments.insert(arguments.end(), {"-o", "out", "pic.png"});
            runs[kind] = runMorvidex(dir.path(), arguments);
            outputs[kind] = fs::exists(dir / "out") ? readFile(dir / "out") : "";
        }
        const std::string context = ::testing::PrintToString(options);
        EXPECT_EQ(runs[0].status, 0) << context << runs[0].err;
        EXPECT_EQ(runs[0].status, runs[1].status) << context;
        EXPECT_EQ(runs[0].out, runs[1].out) << context;
        EXPECT_EQ(runs[0].err, runs[1].err) << context;
        EXPECT_TRUE(sameBytes(outputs[1], outputs[0])) << context;
    }
}

// The SSE2 loops of 3- and 4-byte pixels and the plain ones of the other sizes against the
// filters' definitions, on rows of random bytes and of the extremes.
TEST(PngQuick, EveryFilterIsUndoneForEveryPixelSize) {
    std::mt19937 random(3);
    auto paeth = [](int a, int b, int c) {
        const int p = a + b - c;
        const int pa = std::abs(p - a);
        const int pb = std::abs(p - b);
        const int pc = std::abs(p - c);
        return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
    };
    for (size_t pixelBytes = 1; pixelBytes <= 8; ++pixelBytes) {
        for (uint8_t filter = 0; filter <= 4; ++filter) {
            for (int pattern = 0; pattern < 3; ++pattern) {
                const size_t bytes = pixelBytes * 37;
                std::vector<uint8_t> in(bytes + 16);
                std::vector<uint8_t> previous(bytes + 16);
                for (size_t i = 0; i < bytes; ++i) {
                    in[i] = pattern == 0 ? static_cast<uint8_t>(random()) : pattern == 1 ? 255 : 0;
                    previous[i] = pattern == 2 ? 255 : static_cast<uint8_t>(random());
                }
                std::vector<uint8_t> expected(bytes);
                for (size_t i = 0; i < bytes; ++i) {
                    const int a = i >= pixelBytes ? expected[i - pixelBytes] : 0;
                    const int b = previous[i];
                    const int c = i >= pixelBytes ? previous[i - pixelBytes] : 0;
                    const int add = filter == 1   ? a
                                    : filter == 2 ? b
                                    : filter == 3 ? (a + b) / 2
                                    : filter == 4 ? paeth(a, b, c)
                                                  : 0;
                    expected[i] = static_cast<uint8_t>(in[i] + add);
                }
                std::vector<uint8_t> out(bytes + 16);
                ASSERT_TRUE(
                    unfilterRow(filter, in.data(), previous.data(), out.data(), bytes, pixelBytes));
                out.resize(bytes);
                EXPECT_EQ(out, expected) << "filter " << int{filter} << ", " << pixelBytes
                                         << "-byte pixels, pattern " << pattern;
            }
        }
    }
    std::vector<uint8_t> row(32);
    EXPECT_FALSE(unfilterRow(5, row.data(), row.data() + 8, row.data() + 16, 4, 1));
}

// Two Paeth rows undone together are the two undone one after the other, the second from the
// first; pixels the pair does not take (not of 3 or 4 bytes) are left to the rows one by one.
TEST(PngQuick, TwoPaethRowsAreUndoneTogetherAsOneAfterTheOther) {
    std::mt19937 random(5);
    for (size_t pixelBytes = 1; pixelBytes <= 8; ++pixelBytes) {
        for (const size_t pixels : {size_t{1}, size_t{2}, size_t{37}}) {
            const size_t bytes = pixelBytes * pixels;
            std::vector<uint8_t> in(bytes + 16), nextIn(bytes + 16), previous(bytes + 16);
            for (size_t i = 0; i < bytes; ++i) {
                in[i] = static_cast<uint8_t>(random());
                nextIn[i] = static_cast<uint8_t>(random());
                previous[i] = static_cast<uint8_t>(random());
            }
            std::vector<uint8_t> first(bytes + 16), second(bytes + 16);
            ASSERT_TRUE(
                unfilterRow(4, in.data(), previous.data(), first.data(), bytes, pixelBytes));
            ASSERT_TRUE(
                unfilterRow(4, nextIn.data(), first.data(), second.data(), bytes, pixelBytes));
            std::vector<uint8_t> out(bytes + 16), nextOut(bytes + 16);
            if (!unfilterPaethRows(in.data(), nextIn.data(), previous.data(), out.data(),
                                   nextOut.data(), bytes, pixelBytes)) {
                EXPECT_TRUE(pixelBytes != 3 && pixelBytes != 4) << pixelBytes;
                continue;
            }
            first.resize(bytes);
            second.resize(bytes);
            out.resize(bytes);
            nextOut.resize(bytes);
            EXPECT_EQ(out, first) << pixelBytes << "-byte pixels, " << pixels << " of them";
            EXPECT_EQ(nextOut, second) << pixelBytes << "-byte pixels, " << pixels << " of them";
        }
    }
}

}  // namespace
}  // namespace morvidex::test
