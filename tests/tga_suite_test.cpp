// The shared sample files: every conformance image decodes to the picture an independent
// decoder saw, images of the same picture give the same include file, and every damaged file
// is refused without touching the directory. Skipped where the samples are absent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/colour_key.h"
#include "image/pixel_row_cursor.h"
#include "image/tga_reader.h"
#include "tests/reference_picture.h"
#include "tests/test_support.h"

namespace morvidex::test {
namespace {

// Top 6 bits of each channel: what the palette keeps.
uint32_t top6(uint32_t rgb) {
    return rgb & 0xFCFCFC;
}

TEST(TgaSuite, ConformanceFilesDecodeToTheReferencePictures) {
    MORVIDEX_NEED_TGA_SUITE(suite);
    int compared = 0;
    for (const auto& entry : fs::directory_iterator(suite / "expected")) {
        const std::string name = entry.path().stem().string();
        const std::string tga = readFile(suite / "conformance" / (name + ".tga"));
        const std::string rgba = readFile(entry.path());
        morvidex::Picture image;
        ASSERT_EQ(readTga(asBytes(tga), image), ImageError::None) << name;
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
    EXPECT_GT(compared, 0) << "no reference pictures in " << suite;
}

TEST(TgaSuite, FilesOfTheSamePictureGiveTheSameIncludeFile) {
    MORVIDEX_NEED_TGA_SUITE(suite);
    const fs::path conformance = suite / "conformance";
    const std::vector<std::vector<std::string>> groups = {
        {"ccm8", "ctc24", "ucm8", "utc16", "utc24", "utc32"},
        {"cbw8", "ubw8"},
        {"b5-cmap", "b5-noattrib", "b5-unused-cmap"},
    };
    expectSameIncludes(conformance, ".tga", groups);
}

TEST(TgaSuite, MalformedFilesAreRefused) {
    MORVIDEX_NEED_TGA_SUITE(suite);
    int refused = 0;
    for (const auto& entry : fs::directory_iterator(suite / "malformed")) {
        expectRefused(readFile(entry.path()), entry.path().filename().string());
        ++refused;
    }
    EXPECT_GT(refused, 0) << "no damaged files in " << suite;
}

}  // namespace
}  // namespace morvidex::test
