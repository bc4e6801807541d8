// The shared sample files: every conformance image decodes to the picture an independent
// decoder saw, images of the same picture give the same include file, and every damaged file
// is refused without touching the directory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/colour_key.h"
#include "image/pixel_row_cursor.h"
#include "image/tga_image.h"
#include "tests/reference_picture.h"
#include "tests/test_support.h"

namespace morvidex::test {
namespace {

// Top 6 bits of each channel: what the palette keeps.
uint32_t top6(uint32_t rgb) {
    return rgb & 0xFCFCFC;
}

TEST(TgaSuite, ConformanceFilesDecodeToTheReferencePictures) {
    const fs::path suite = tgaSuiteDir();
    int compared = 0;
    for (const auto& entry : fs::directory_iterator(suite / "expected")) {
        const std::string name = entry.path().stem().string();
        const std::string tga = readFile(suite / "conformance" / (name + ".tga"));
        const std::string rgba = readFile(entry.path());
        TgaImage image;
        ASSERT_EQ(image.read(asBytes(tga)), ImageError::None) << name;
        ASSERT_EQ(image.pixelCount() * 4, rgba.size()) << name;
        const std::vector<uint32_t> expected = pictureFromReference(tga, rgba).rgb;
        size_t i = 0;
        size_t mismatches = 0;
        for (PixelRowCursor cursor(image); !cursor.atEnd(); cursor.advance()) {
            const PixelRow row = cursor.row();
            for (uint16_t x = 0; x < row.width; ++x, ++i) {
                const uint32_t actual = keyOf(row.pixel(x)) >> 8;
                if (top6(actual) != top6(expected[i]) && mismatches++ < 3) {
                    ADD_FAILURE() << name << ": pixel " << x << "," << cursor.rowNumber() << " is "
                                  << std::hex << actual << ", expected " << expected[i];
                }
            }
        }
        EXPECT_EQ(mismatches, 0u) << name;
        ++compared;
    }
    EXPECT_GE(compared, 14);
}

TEST(TgaSuite, FilesOfTheSamePictureGiveTheSameIncludeFile) {
    const fs::path conformance = tgaSuiteDir() / "conformance";
    const std::vector<std::vector<std::string>> groups = {
        {"ccm8", "ctc24", "ucm8", "utc16", "utc24", "utc32"},
        {"cbw8", "ubw8"},
        {"b5-cmap", "b5-noattrib", "b5-unused-cmap"},
    };
    for (const auto& group : groups) {
        std::string first;
        for (const std::string& name : group) {
            ScratchDir dir;
            fs::copy_file(conformance / (name + ".tga"), dir / "picture.tga");
            const RunResult run = runMorvidex(dir.path(), {"picture.tga"});
            ASSERT_EQ(run.status, 0) << name << ": " << run.out;
            const std::string include = readFile(dir / "picture.inc");
            if (first.empty()) {
                first = include;
            } else {
                EXPECT_TRUE(sameBytes(first, include)) << name << " against " << group[0];
            }
        }
    }
}

const std::vector<std::string> kRefusals = {"Input file is truncated!",
                                            "Input file is not a supported TGA image!"};

bool isRefusal(const std::string& message) {
    return std::find(kRefusals.begin(), kRefusals.end(), message) != kRefusals.end();
}

// Runs the binary on `bytes` saved as bad.tga beside an existing bad.inc, and checks that it
// is refused with a known message and that the directory is left exactly as it was.
void expectRefused(const std::string& bytes, const std::string& context) {
    ScratchDir dir;
    writeFile(dir / "bad.tga", bytes);
    writeFile(dir / "bad.inc", "an earlier include file\r\n");
    const auto before = snapshot(dir.path());
    const RunResult run = runMorvidex(dir.path(), {"bad.tga"});
    EXPECT_EQ(run.status, 1) << context;
    EXPECT_TRUE(isRefusal(run.out)) << context << ": " << run.out;
    EXPECT_EQ(snapshot(dir.path()), before) << context;
}

TEST(TgaSuite, MalformedFilesAreRefused) {
    int refused = 0;
    for (const auto& entry : fs::directory_iterator(tgaSuiteDir() / "malformed")) {
        expectRefused(readFile(entry.path()), entry.path().filename().string());
        ++refused;
    }
    EXPECT_GE(refused, 8);
}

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

std::vector<std::pair<std::string, std::string>> smallValidFiles() {
    return {
        {"run-length", smallRunLengthFile()},
        {"colour-mapped", readFile(tgaSuiteDir() / "conformance" / "cmap_offset.tga")},
    };
}

TEST(TgaSuite, EveryPrefixOfAValidFileIsRefused) {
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
TEST(TgaSuite, EveryByteFlippedConvertsOrIsRefused) {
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
                EXPECT_TRUE(isRefusal(run.out)) << context << ": " << run.out;
                EXPECT_EQ(after.at("m.inc"), "an earlier include file\r\n") << context;
            }
        }
        EXPECT_GT(converted, 0) << name;
    }
}

}  // namespace
}  // namespace morvidex::test
