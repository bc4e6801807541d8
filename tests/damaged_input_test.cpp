// Damaged copies of small valid files made here: every prefix is refused, and every flipped
// byte either converts or is refused, never crashing and never touching the earlier output.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tests/test_support.h"

namespace morvidex::test {
namespace {

// A small run-length file with an ID field, runs crossing row ends and a raw tail.
std::string smallRunLengthFile() {
    TgaFile file;
    file.idLength = 3;
    file.imageType = 10;
    file.width = 7;
    file.height = 5;
    file.pixelBits = 32;
    file.descriptor = 0x08;
    file.body = "abc";
    for (int packet = 0; packet < 5; ++packet) {
        file.body.push_back(static_cast<char>(0x80 | 4));  // a run of 5
        file.body += std::string{static_cast<char>(packet * 40), 7, 9, static_cast<char>(255)};
        file.body.push_back(1);  // two raw pixels
        file.body += std::string{1, 2, 3, static_cast<char>(255), 4, 5, 6, 0};
    }
    return file.bytes();
}

// A colour-mapped file with an ID field, a map whose first index is not 0, stored top-down.
std::string smallColourMappedFile() {
    TgaFile file;
    file.idLength = 5;
    file.colourMapType = 1;
    file.imageType = 1;
    file.mapFirstIndex = 39;
    file.mapLength = 20;
    file.mapEntryBits = 24;
    file.width = 8;
    file.height = 4;
    file.pixelBits = 8;
    file.descriptor = 0x20;
    file.body = "label";
    for (int entry = 0; entry < 20; ++entry) {
        file.body += std::string{static_cast<char>(entry * 12), static_cast<char>(200 - entry),
                                 static_cast<char>(entry % 3 == 0 ? 0 : 90)};
    }
    for (int i = 0; i < 8 * 4; ++i) {
        file.body.push_back(static_cast<char>(39 + (i * 7) % 20));
    }
    return file.bytes();
}

// An interlaced PNG of 2-bit palette indices with a tRNS entry.
std::string smallIndexedPng() {
    PngFile png;
    png.width = 7;
    png.height = 5;
    png.colourType = 3;
    png.bitDepth = 2;
    png.interlaced = true;
    for (uint32_t y = 0; y < png.height; ++y) {
        png.rows += std::string{static_cast<char>(0x1B + y), static_cast<char>(0xE4 - y)};
    }
    png.palette = {0xFF0000, 0x00FF00, 0x0000FF, 0x808080};
    png.alphas = {255, 0};
    return png.bytes();
}

std::vector<std::pair<std::string, std::string>> smallValidFiles() {
    return {
        {"run-length", smallRunLengthFile()},
        {"colour-mapped", smallColourMappedFile()},
        {"indexed PNG", smallIndexedPng()},
    };
}

TEST(DamagedInput, EveryPrefixOfAValidFileIsRefused) {
    const auto files = smallValidFiles();
    for (const auto& [name, bytes] : files) {
        {
            ScratchDir dir;
            writeFile(dir / "good.tga", bytes);
            ASSERT_EQ(runMorvidex(dir.path(), {"good.tga"}).status, 0) << name;
        }
        for (size_t length = 0; length < bytes.size(); ++length) {
            expectRefused(bytes.substr(0, length), name + " cut at " + std::to_string(length));
        }
    }
}

// Each byte flipped in turn: the file converts, or is refused with a known message and the
// earlier include file kept; either way no temporary file is left and nothing crashes.
TEST(DamagedInput, EveryByteFlippedConvertsOrIsRefused) {
    for (const auto& [name, bytes] : smallValidFiles()) {
        int converted = 0;
        for (size_t at = 0; at < bytes.size(); ++at) {
            std::string mutated = bytes;
            mutated[at] = static_cast<char>(mutated[at] ^ 0xFF);
            const std::string context = name + " with byte " + std::to_string(at) + " flipped";
            ScratchDir dir;
            writeFile(dir / "m.tga", mutated);
            writeFile(dir / "m.inc", "an earlier include file\r\n");
            const RunResult run = runMorvidex(dir.path(), {"m.tga"});
            const auto after = snapshot(dir.path());
            ASSERT_EQ(after.size(), 2u) << context;
            if (run.status == 0) {
                EXPECT_EQ(run.out, "") << context;
                EXPECT_TRUE(after.at("m.inc").starts_with("; number of colours detected: "))
                    << context;
                ++converted;
            } else {
                EXPECT_EQ(run.status, 1) << context;
                // A flipped size field can describe a picture too large to hold.
                EXPECT_TRUE(isRefusal(run.out) ||
                            run.out == "Not enough extended memory to load file!!!")
                    << context << ": " << run.out;
                EXPECT_EQ(after.at("m.inc"), "an earlier include file\r\n") << context;
            }
        }
        if (name.ends_with("PNG")) {
            // Every byte of a PNG is under a checksum, or is its signature: each flip refuses it.
            EXPECT_EQ(converted, 0) << name;
        } else {
            EXPECT_GT(converted, 0) << name;
        }
    }
}

// Every byte of a small BMP, PCX, GIF and IFF file (the fuzzing seeds) changed: converted, or
// refused with one of the documented messages (under the sanitizers in CI, every read and write
// watched).
TEST(DamagedInput, EveryByteChangedInABmpPcxGifOrLbmIsConvertedOrRefusedClearly) {
    const std::vector<std::string> messages = {
        "Input file is truncated!",
        "Input file is not a supported TGA image!",
        "Input file is not a valid BMP image!",
        "Input file is a BMP of a kind that is not read!",
        "Input file is a BMP with an embedded JPEG, which is not read!",
        "Input file is a BMP with an embedded PNG, which is not read!",
        "Input file is not a valid PCX image!",
        "Input file is a PCX of a kind that is not read!",
        "Input file is not a valid LBM image!",
        "Input file is an IFF picture of a kind that is not read!",
        "Input file is a HAM picture, which is not read!",
        "Input file is not a valid GIF image!",
        "Input file is a GIF of more frames than 65535 rows hold, which is not read!",
        "Not enough extended memory to load file!!!",
    };
    for (const char* seed : {"seed.bmp", "seed.pcx", "seed.gif", "seed.lbm"}) {
        const std::string file = readFile(sourceDir() / "fuzz" / seed);
        ASSERT_FALSE(file.empty()) << seed;
        // Every byte for the smaller files, every seventh past 300 bytes.
        const size_t step = file.size() > 300 ? 7 : 1;
        for (size_t at = 0; at < file.size(); at += step) {
            std::string damaged = file;
            damaged[at] = static_cast<char>(damaged[at] ^ 0xA5);
            std::string include;
            const RunResult run = convertAlone("pic", damaged, include, {"--colours=255"});
            if (run.status == 0) {
                EXPECT_NE(include, "") << seed << ", byte " << at;
                continue;
            }
            EXPECT_TRUE(run.status == 1 &&
                        std::find(messages.begin(), messages.end(), run.out) != messages.end())
                << seed << ", byte " << at << ": " << run.status << " " << run.out;
        }
    }
}

}  // namespace
}  // namespace morvidex::test
