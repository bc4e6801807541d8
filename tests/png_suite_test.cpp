// PngSuite: every valid file decodes to its reference picture, the files of one picture give
// identical include files, and every corrupted file is refused without touching the directory.
// Skipped where the samples are absent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/analysed_image.h"
#include "image/colour_key.h"
#include "image/pixel_row_cursor.h"
#include "tests/test_support.h"

namespace morvidex::test {
namespace {

// Reads four bytes, lowest first: 20 00 00 00 in hex gives 32. Each char goes through uint8_t
// before widening, or a byte of 0x80 and above could extend its sign over the higher bits. The
// caller must make sure that at + 4 bytes exist, as the indexing is unchecked.
uint32_t little32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) {
        value |= uint32_t{static_cast<uint8_t>(bytes[at + i])} << (8 * i);
    }
    return value;
}

// Pairs each reference with the PNG of the same stem. A reference is a width and a height of four
// bytes each, then four bytes a pixel, red, green, blue and alpha, row after row.
TEST(PngSuite, ValidFilesDecodeToTheReferencePictures) {
    MORVIDEX_NEED_PNG_SUITE(suite);
    int compared = 0;
    for (const auto& entry : fs::directory_iterator(suite / "expected")) {
        const std::string name = entry.path().stem().string();
        const std::string png = readFile(suite / "conformance" / (name + ".png"));
        const std::string reference = readFile(entry.path());
        // Must come before little32 reads the two sizes from the first 8 bytes.
        ASSERT_GE(reference.size(), 8u) << name;
        const uint32_t width = little32(reference, 0);
        const uint32_t height = little32(reference, 4);
        AnalysedImage analysed;
        ASSERT_EQ(analysed.analyse(asBytes(png)), ImageError::None) << name;
        const Picture& image = analysed.picture();
        ASSERT_EQ(image.width, width) << name;
        ASSERT_EQ(image.height, height) << name;
        // Keeps every index below within the reference: a 32 by 32 picture needs 8 + 4096 = 4104
        // bytes. Widening the width first has the product worked out in size_t.
        ASSERT_EQ(reference.size(), 8 + size_t{width} * height * 4) << name;
        // Alpha 0 is black, unless every pixel has it.
        bool anyOpaque = false;
        // Needs a pass of its own, since the last pixel may decide what the first should be. A
        // translucent pixel counts here too.
        for (size_t i = 0; i < size_t{width} * height; ++i) {
            anyOpaque = anyOpaque || reference[8 + i * 4 + 3] != 0;
        }
        // Runs on from row to row while x restarts, so the cursor has to give the rows in the
        // reference's order.
        size_t i = 0;
        size_t mismatches = 0;
        for (PixelRowCursor cursor(image); !cursor.atEnd(); cursor.advance()) {
            const PixelRow row = cursor.row();
            for (uint16_t x = 0; x < row.width; ++x, ++i) {
                const size_t at = 8 + i * 4;
                const bool transparent = anyOpaque && reference[at + 3] == 0;
                // With bytes 12 34 56 and alpha 0, the pixel should be 0 if another has alpha, but
                // 0x123456 if none has. A partial alpha leaves the colour as stored, unblended.
                const uint32_t expected =
                    transparent ? 0
                                : (uint32_t{static_cast<uint8_t>(reference[at])} << 16) |
                                      (uint32_t{static_cast<uint8_t>(reference[at + 1])} << 8) |
                                      uint32_t{static_cast<uint8_t>(reference[at + 2])};
                // The shift drops the key's low 8 bits, leaving a value to compare with 0xRRGGBB.
                const uint32_t actual = keyOf(row.pixel(x)) >> 8;
                // The count rises only on a mismatch, so the first three are described and the
                // rest just counted.
                if (actual != expected && mismatches++ < 3) {
                    ADD_FAILURE() << name << ": pixel " << x << "," << cursor.rowNumber() << " is "
                                  << std::hex << actual << ", expected " << expected;
                }
            }
        }
        EXPECT_EQ(mismatches, 0u) << name;
        ++compared;
    }
    // An empty folder would otherwise pass with nothing compared.
    EXPECT_GT(compared, 0) << "no reference pictures in " << suite;
}

TEST(PngSuite, FilesOfTheSamePictureGiveTheSameIncludeFile) {
    MORVIDEX_NEED_PNG_SUITE(suite);
    // Stems only; the folder and extension are given in the call below. Members of a group may
    // differ in interlacing, depth or colour type, as cs8n2c08 and cs8n3p08 do.
    const std::vector<std::vector<std::string>> groups = {
        {"basi0g02", "basn0g02"},
        {"basi0g04", "basn0g04"},
        {"basi2c08", "basn2c08"},
        {"basi3p04", "basn3p04", "ch1n3p04"},
        {"basi3p08", "basn3p08", "ch2n3p08"},
        {"s02i3p01", "s02n3p01"},
        {"s04i3p01", "s04n3p01"},
        {"s06i3p02", "s06n3p02"},
        {"s08i3p02", "s08n3p02"},
        {"s32i3p04", "s32n3p04"},
        {"s34i3p04", "s34n3p04"},
        {"s36i3p04", "s36n3p04"},
        {"s38i3p04", "s38n3p04"},
        {"s40i3p04", "s40n3p04"},
        {"basi0g16", "oi1n0g16", "oi4n0g16"},
        {"basi2c16", "basn2c16", "oi1n2c16", "oi2n2c16", "oi4n2c16", "oi9n2c16", "pp0n2c16",
         "ps1n2c16", "ps2n2c16"},
        {"basn0g08", "ps2n0g08"},
        {"basn4a08", "bgai4a08", "bgbn4a08"},
        {"basi6a08", "basn6a08", "bgan6a08", "bgwn6a08"},
        {"basi6a16", "basn6a16", "bgan6a16", "bgyn6a16"},
        {"cm0n0g04", "cm9n0g04", "ct1n0g04", "ctzn0g04"},
        {"cs3n2c16", "cs8n2c08", "cs8n3p08"},
        {"tbbn2c16", "tbgn2c16", "tbrn2c08"},
        {"tbbn3p08", "tbwn3p08", "tp1n3p08"},
        {"z00n2c08", "z03n2c08", "z09n2c08"},
    };
    expectSameIncludes(suite / "conformance", ".png", groups);
}

TEST(PngSuite, CorruptedFilesAreRefused) {
    MORVIDEX_NEED_PNG_SUITE(suite);
    int refused = 0;
    for (const auto& entry : fs::directory_iterator(suite / "malformed")) {
        expectRefused(readFile(entry.path()), entry.path().filename().string());
        // Counts the files tried, not the refusals: the verdict on each is left to expectRefused.
        ++refused;
    }
    EXPECT_GT(refused, 0) << "no corrupted files in " << suite;
}

}  // namespace
}  // namespace morvidex::test
