// Reading TGA files: the kinds real editors write, row order, transparency and refusal of
// damaged files, down to the decoded colours of each pixel.
#include "image/tga_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/colour_key.h"
#include "image/pixel_row_cursor.h"
#include "image/tga_header.h"
#include "tests/test_support.h"

namespace morvidex::test {
namespace {

// The image's colours in output order as 0xRRGGBB.
std::vector<uint32_t> outputOrder(const Picture& image) {
    std::vector<uint32_t> colours;
    // The cursor hands out rows in output order, whatever order the file stores them in, so a
    // wrong row order shows up as a reordered list. An image without rows gives an empty list.
    for (PixelRowCursor cursor(image); !cursor.atEnd(); cursor.advance()) {
        const PixelRow row = cursor.row();
        for (uint16_t x = 0; x < row.width; ++x) {
            // keyOf puts the colour in the upper 24 bits, so the shift brings it to 0xRRGGBB:
            // red's 0xFF000000 becomes 0xFF0000.
            colours.push_back(keyOf(row.pixel(x)) >> 8);
        }
    }
    return colours;
}

// EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value. The
// colours are copied out here because the picture can point into the file's bytes. A temporary
// passed as the file lives until the caller's full expression ends, which covers the whole
// decoding.
std::vector<uint32_t> decode(const std::string& file) {
    Picture image;
    const ImageError error = readTga(asBytes(file), image);
    EXPECT_EQ(error, ImageError::None);
    return outputOrder(image);
}

// Pixels are held blue, green, red, as in the file. The key reverses that order: the third byte
// lands in bits 31 to 24 and the first in bits 15 to 8.
TEST(TgaReader, KeysPutRedHighest) {
    const uint8_t blue[] = {255, 0, 0};
    const uint8_t red[] = {0, 0, 255};
    EXPECT_EQ(keyOf(blue), 0x0000FF00u);
    EXPECT_EQ(keyOf(red), 0xFF000000u);
}

TEST(TgaReader, RowOrderFollowsTheOriginBits) {
    // Stored rows: A = a0 a1 first, then B = b0 b1.
    const uint32_t a0 = 0x100000, a1 = 0x200000, b0 = 0x000010, b1 = 0x000020;
    struct Case {
        uint8_t descriptor;
        std::vector<uint32_t> expected;
    };
    // Bit 0x20 means the top row is stored first, and bit 0x10 that each row runs from right to
    // left. With neither, the rows come out reversed, B before A; with 0x10 alone the pixels of
    // each row are reversed too, giving b1 b0 a1 a0. 0x08 lies in the alpha count and must leave
    // the order alone.
    const std::vector<Case> cases = {
        {0x00, {b0, b1, a0, a1}}, {0x20, {a0, a1, b0, b1}}, {0x08, {b0, b1, a0, a1}},
        {0x10, {b1, b0, a1, a0}}, {0x28, {a0, a1, b0, b1}}, {0x30, {a1, a0, b1, b0}},
    };
    for (const Case& c : cases) {
        // The descriptor is widened to int for the message, since a uint8_t would be printed as a
        // character.
        EXPECT_EQ(decode(tga24(2, 2, c.descriptor, {a0, a1, b0, b1})), c.expected)
            << "descriptor " << int{c.descriptor};
    }
}

TEST(TgaReader, CursorWalksRowsAndUncompressedPixelsStayInPlace) {
    // The colours 1 to 6 each print as one decimal digit, so a row reads as a short string: the
    // second row, with colours 4, 5 and 6, gives "1:456".
    const std::string file = tga24(3, 2, 0x20, {1, 2, 3, 4, 5, 6});
    Picture image;
    ASSERT_EQ(readTga(asBytes(file), image), ImageError::None);
    std::vector<std::string> rows;
    for (PixelRowCursor cursor(image); !cursor.atEnd(); cursor.advance()) {
        const PixelRow row = cursor.row();
        std::string values;
        for (uint16_t x = 0; x < row.width; ++x) {
            values += std::to_string(keyOf(row.pixel(x)) >> 8);
        }
        rows.push_back(std::to_string(cursor.rowNumber()) + ":" + values);
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"0:123", "1:456"}));
    // Uncompressed 24-bit pixels are read where the file holds them, not copied.
    EXPECT_EQ(image.pixels.data(), asBytes(file).data() + kTgaHeaderSize);
}

// Test colours whose channels survive 5 bits exactly: (c << 3) | (c >> 2) for c = 0, 1, 16, 31.
constexpr uint32_t kPicture[] = {0xFF0000, 0x00FF84, 0x000000, 0x0884FF, 0x0884FF, 0xFFFFFF};

// Keeps the top five bits of each channel: red in bits 14 to 10, green in 9 to 5, blue in 4 to 0,
// and the attribute in bit 15. 0x0884FF gives 1, 16 and 31, so 1 << 10 | 16 << 5 | 31 = 0x061F
// without the attribute.
uint16_t to555(uint32_t rgb, bool attribute) {
    // The mask drops the higher channels that a shifted rgb still carries, such as red above green
    // in rgb >> 8.
    auto five = [](uint32_t c) { return (c & 0xFF) >> 3; };
    return static_cast<uint16_t>((attribute ? 0x8000 : 0) | (five(rgb >> 16) << 10) |
                                 (five(rgb >> 8) << 5) | five(rgb));
}

// Low byte first, as TGA stores its words: 300 (0x012C) becomes 2C 01.
void put16(std::string& out, unsigned v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

// Appends one pixel or map entry. At 15 and 16 bits a nonzero alpha just sets the attribute bit;
// at 24 bits alpha is dropped; at 32 bits it becomes the fourth byte, after blue, green and red.
void putRgb(std::string& out, uint32_t rgb, int bits, uint8_t alpha = 255) {
    if (bits <= 16) {
        put16(out, to555(rgb, alpha != 0));
        return;
    }
    out.push_back(static_cast<char>(rgb & 0xFF));
    out.push_back(static_cast<char>((rgb >> 8) & 0xFF));
    out.push_back(static_cast<char>((rgb >> 16) & 0xFF));
    if (bits == 32) {
        out.push_back(static_cast<char>(alpha));
    }
}

// The 3x2 picture stored top-down in the given kind. Output order equals kPicture.
TgaFile pictureAs(int bits) {
    // The image type stays at TgaFile's default, which the callers rely on for plain true colour;
    // the run-length cases change it afterwards.
    TgaFile file;
    file.width = 3;
    file.height = 2;
    file.pixelBits = static_cast<uint8_t>(bits);
    // Top row first and no alpha bits announced, so the body keeps kPicture's order and the alpha
    // that putRgb adds has no effect.
    file.descriptor = 0x20;
    for (uint32_t rgb : kPicture) {
        putRgb(file.body, rgb, bits);
    }
    return file;
}

// The map holds kPicture's five distinct colours, and the indices 1, 2, 0, 3, 3, 4 spell the
// picture out of them. The stored indices count from firstIndex: with 40 the file holds 41, 42,
// 40, 43, 43, 44.
TgaFile pictureMapped(int entryBits, int indexBits, uint16_t firstIndex, bool rle) {
    TgaFile file;
    file.colourMapType = 1;
    file.imageType = rle ? 9 : 1;
    file.mapFirstIndex = firstIndex;
    // Must equal the number of entries written below, because the reader finds the indices by
    // skipping this many entries.
    file.mapLength = 5;
    file.mapEntryBits = static_cast<uint8_t>(entryBits);
    file.width = 3;
    file.height = 2;
    file.pixelBits = static_cast<uint8_t>(indexBits);
    file.descriptor = 0x20;
    const uint32_t entries[] = {0x000000, 0xFF0000, 0x00FF84, 0x0884FF, 0xFFFFFF};
    for (uint32_t rgb : entries) {
        putRgb(file.body, rgb, entryBits);
    }
    const unsigned indices[] = {1, 2, 0, 3, 3, 4};
    auto putIndex = [&](unsigned i) {
        // A byte holds the sum only while firstIndex + 4 stays below 256, so a first index such as
        // 300 needs 16-bit indices.
        if (indexBits == 8) {
            file.body.push_back(static_cast<char>(firstIndex + i));
        } else {
            put16(file.body, firstIndex + i);
        }
    };
    if (rle) {
        // raw packet of 3 pixels, then a run of 2 crossing no row end, then a raw 1
        file.body.push_back(2);
        putIndex(indices[0]);
        putIndex(indices[1]);
        putIndex(indices[2]);
        // The top bit marks a run and the low seven bits hold its length less one, so 0x81 is two
        // pixels sharing the single index that follows.
        file.body.push_back(static_cast<char>(0x81));
        putIndex(3);
        file.body.push_back(0);
        putIndex(4);
    } else {
        for (unsigned i : indices) {
            putIndex(i);
        }
    }
    return file;
}

// All variants describe kPicture, so one expected list serves them all. The 15- and 16-bit kinds
// can match exactly because the colours were chosen to survive the loss of the low three bits.
TEST(TgaReader, EveryKindDecodesToTheSamePicture) {
    const std::vector<uint32_t> expected(std::begin(kPicture), std::end(kPicture));
    struct Case {
        const char* name;
        TgaFile file;
    };
    std::vector<Case> cases = {
        {"24-bit", pictureAs(24)},
        {"32-bit", pictureAs(32)},
        {"16-bit", pictureAs(16)},
        {"15-bit", pictureAs(15)},
        {"8-bit map of 24-bit entries", pictureMapped(24, 8, 0, false)},
        {"8-bit map from index 40", pictureMapped(24, 8, 40, false)},
        {"16-bit indices, 32-bit entries", pictureMapped(32, 16, 300, false)},
        {"15-bit entries", pictureMapped(15, 8, 0, false)},
        {"16-bit entries", pictureMapped(16, 8, 7, false)},
        {"run-length map", pictureMapped(24, 8, 3, true)},
    };
    // An ID field is skipped.
    TgaFile withId = pictureAs(24);
    withId.idLength = 5;
    // The ID stands directly after the header, ahead of any map, so it goes to the front of the
    // body and its five characters must match idLength.
    withId.body = "hello" + withId.body;
    cases.push_back({"ID field", withId});
    // A colour map in a true-colour file is skipped.
    TgaFile withMap = pictureAs(24);
    withMap.colourMapType = 1;
    withMap.mapLength = 2;
    withMap.mapEntryBits = 16;
    // Two entries of 16 bits take four bytes between header and pixels. A reader that failed to
    // skip them would take them for the first pixel and shift the rest.
    withMap.body = std::string("\x12\x34\x56\x78", 4) + withMap.body;
    cases.push_back({"unused map", withMap});
    // Run-length 24-bit: a run of 2 that crosses the row end, then raw packets.
    TgaFile rle = pictureAs(24);
    rle.imageType = 10;
    rle.body.clear();
    // A raw header also holds its length less one, so 1 announces the two pixels that follow and
    // the later 0 announces one.
    rle.body.push_back(1);
    putRgb(rle.body, kPicture[0], 24);
    putRgb(rle.body, kPicture[1], 24);
    rle.body.push_back(0);
    putRgb(rle.body, kPicture[2], 24);
    rle.body.push_back(static_cast<char>(0x81));
    putRgb(rle.body, kPicture[3], 24);
    rle.body.push_back(static_cast<char>(0x85));  // runs past the last pixel: cut there
    putRgb(rle.body, kPicture[5], 24);
    cases.push_back({"run-length 24-bit", rle});
    TgaFile rle32 = pictureAs(32);
    rle32.imageType = 10;
    rle32.body.clear();
    // One raw packet of six pixels covers both rows of three, so a packet has to carry on past a
    // row's end.
    rle32.body.push_back(5);
    for (uint32_t rgb : kPicture) {
        putRgb(rle32.body, rgb, 32);
    }
    rle32.body += "TRUEVISION-XFILE.";  // trailing data such as a footer is ignored
    cases.push_back({"run-length 32-bit", rle32});

    for (const Case& c : cases) {
        EXPECT_EQ(decode(c.file.bytes()), expected) << c.name;
    }
}

TEST(TgaReader, GreyscaleIsGreyInEveryChannel) {
    TgaFile file;
    file.imageType = 3;
    file.width = 4;
    file.height = 1;
    file.pixelBits = 8;
    // The length is given because the literal starts with a zero byte, at which construction from
    // a plain C string would stop.
    file.body = std::string("\x00\x01\x80\xFF", 4);
    EXPECT_EQ(decode(file.bytes()), (std::vector<uint32_t>{0, 0x010101, 0x808080, 0xFFFFFF}));
    file.imageType = 11;
    // A run of two pixels of 0x80, then a raw packet of two, 0x01 and 0xFF.
    file.body = std::string("\x81\x80\x01\x01\xFF", 5);
    EXPECT_EQ(decode(file.bytes()),
              (std::vector<uint32_t>{0x808080, 0x808080, 0x010101, 0xFFFFFF}));

    // 16 bits, as GIMP writes grey with alpha: the grey byte, then its alpha, which counts
    // when the descriptor announces alpha bits.
    file.imageType = 3;
    file.pixelBits = 16;
    file.body = std::string("\x10\xFF\x80\x00\xFF\x01\x40\x00", 8);
    // The alphas are FF, 00, 01 and 00, so the second and fourth pixels turn black, while an alpha
    // of 1 still keeps its colour. Without bit 0x20 the image is stored bottom-up, which changes
    // nothing with one row.
    file.descriptor = 0x08;
    EXPECT_EQ(decode(file.bytes()), (std::vector<uint32_t>{0x101010, 0, 0xFFFFFF, 0}));
    // With no alpha bits announced the same body shows all four grey values, the second byte of
    // each pixel being ignored.
    file.descriptor = 0;
    EXPECT_EQ(decode(file.bytes()),
              (std::vector<uint32_t>{0x101010, 0x808080, 0xFFFFFF, 0x404040}));
    file.imageType = 11;  // run-length: two runs of two
    // The repeated unit is both bytes, grey and alpha: 20 FF twice stays grey, and 30 00 twice
    // becomes black.
    file.body = std::string("\x81\x20\xFF\x81\x30\x00", 6);
    file.descriptor = 0x08;
    EXPECT_EQ(decode(file.bytes()), (std::vector<uint32_t>{0x202020, 0x202020, 0, 0}));
}

TEST(TgaReader, TransparentPixelsBecomeBlackUnlessAllAreTransparent) {
    struct Case {
        const char* name;
        int bits;
        uint8_t descriptor;
        std::vector<uint8_t> alphas;
        std::vector<uint32_t> expected;
    };
    // None of the three is black, so a pixel blacked out for its alpha can be told from one that
    // kept its colour.
    const uint32_t r = 0xFF0000, g = 0x00FF84, b = 0x0884FF;
    // The low four bits of the descriptor count the alpha bits: 0x28 announces eight, 0x21 one and
    // 0x20 none. Alpha 0 alone means transparent. When no pixel has a nonzero alpha the colours
    // are kept, as otherwise the whole picture would be black.
    const std::vector<Case> cases = {
        {"32-bit, 8 alpha bits", 32, 0x28, {255, 0, 1}, {r, 0, b}},
        {"32-bit, all transparent", 32, 0x28, {0, 0, 0}, {r, g, b}},
        {"32-bit, no alpha bits", 32, 0x20, {255, 0, 1}, {r, g, b}},
        {"16-bit attribute", 16, 0x21, {1, 0, 1}, {r, 0, b}},
        {"16-bit, attribute unused", 16, 0x20, {1, 0, 1}, {r, g, b}},
        {"16-bit, all clear", 16, 0x21, {0, 0, 0}, {r, g, b}},
        {"15-bit has no attribute", 15, 0x21, {0, 0, 1}, {r, g, b}},
    };
    for (const Case& c : cases) {
        TgaFile file;
        file.width = 3;
        file.height = 1;
        file.pixelBits = static_cast<uint8_t>(c.bits);
        file.descriptor = c.descriptor;
        const uint32_t colours[] = {r, g, b};
        for (size_t i = 0; i < 3; ++i) {
            putRgb(file.body, colours[i], c.bits, c.alphas[i]);
        }
        EXPECT_EQ(decode(file.bytes()), c.expected) << c.name;
    }
    // Map entries carry alpha too; 32-bit entries whether or not the descriptor announces
    // alpha bits (ffmpeg's and GIMP's indexed files with a transparent colour leave them out).
    for (uint8_t descriptor : {uint8_t{0x28}, uint8_t{0x20}}) {
        TgaFile mapped = pictureMapped(32, 8, 0, false);
        mapped.descriptor = descriptor;
        // The body starts with the map, four bytes an entry with alpha last, so this is byte 11.
        // The second pixel uses entry 2 and turns black; the third is black in kPicture already.
        // The other entries keep alpha 255, so the rule for wholly transparent images does not
        // apply.
        mapped.body[4 * 2 + 3] = 0;  // entry 2 (0x00FF84) transparent
        EXPECT_EQ(decode(mapped.bytes()),
                  (std::vector<uint32_t>{0xFF0000, 0, 0, 0x0884FF, 0x0884FF, 0xFFFFFF}))
            << "descriptor " << int{descriptor};
    }
    // 16-bit entries keep the rule of 16-bit pixels: the attribute bit counts only when the
    // descriptor announces alpha.
    TgaFile mapped16 = pictureMapped(16, 8, 0, false);
    // Byte 5 is the high byte of entry 2, and the mask clears its top bit, the attribute. The
    // other entries keep theirs set, from putRgb's default alpha.
    mapped16.body[2 * 2 + 1] = static_cast<char>(mapped16.body[2 * 2 + 1] & 0x7F);  // entry 2
    mapped16.descriptor = 0x20;
    EXPECT_EQ(decode(mapped16.bytes()),
              (std::vector<uint32_t>{0xFF0000, 0x00FF84, 0, 0x0884FF, 0x0884FF, 0xFFFFFF}));
    mapped16.descriptor = 0x21;
    EXPECT_EQ(decode(mapped16.bytes()),
              (std::vector<uint32_t>{0xFF0000, 0, 0, 0x0884FF, 0x0884FF, 0xFFFFFF}));
}

// A 2x1 image whose first pixel uses a map entry of alpha 0, descriptor without alpha bits.
TEST(TgaReader, TransparentMapEntryWithoutAlphaBitsConverts) {
    ScratchDir dir;
    writeFile(dir / "m.tga", std::string("\0\1\1\0\0\2\0\40\0\0\0\0\2\0\1\0\10\40"
                                         "\0\0\377\0\0\377\0\377\0\1",
                                         28));
    // Entry 0 is red with alpha 0, entry 1 an opaque green, and the pixels are 0 and 1. Red turns
    // black, which takes number 0 and is not counted, so the palette lists green alone, its 255
    // stored as 255 >> 2 = 03fh.
    const RunResult run = runMorvidex(dir.path(), {"m.tga"});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(
        sameBytes("; number of colours detected: 1\r\n\r\nmpalette db 000h,03fh,000h ; 1"
                  "\r\n\r\nm dw 2,1 ; x,y size of icon\r\n db 0,1\r\n",
                  readFile(dir / "m.inc")));
}

TEST(TgaReader, EmptyImagesAreValid) {
    for (auto [width, height] : {std::pair{0, 5}, {5, 0}, {0, 0}}) {
        Picture image;
        TgaFile file;
        file.width = static_cast<uint16_t>(width);
        file.height = static_cast<uint16_t>(height);
        // The picture may point into the temporary bytes, which are gone after this statement, so
        // just its pixel count is looked at afterwards.
        EXPECT_EQ(readTga(asBytes(file.bytes()), image), ImageError::None);
        EXPECT_EQ(image.pixelCount(), 0u);
        // Run-length data with no packet at all is complete too when there are no pixels to fill.
        file.imageType = 10;
        EXPECT_EQ(readTga(asBytes(file.bytes()), image), ImageError::None);
    }
}

TEST(TgaReader, DamagedAndUnsupportedFilesAreRefused) {
    struct Case {
        const char* name;
        std::string bytes;
        ImageError expected;
    };
    // Each case starts from a fresh valid file and changes just the fields it is about, so the
    // refusal can be put down to that change.
    auto with = [](auto change) {
        TgaFile file = pictureAs(24);
        change(file);
        return file.bytes();
    };
    const std::string valid = pictureAs(24).bytes();
    // A file too short for the 18-byte header is Unsupported; once the header is whole and
    // acceptable, missing data is Truncated.
    const std::vector<Case> cases = {
        {"empty", "", ImageError::Unsupported},
        {"17 bytes", valid.substr(0, 17), ImageError::Unsupported},
        {"header only", valid.substr(0, 18), ImageError::Truncated},
        {"one byte short", valid.substr(0, valid.size() - 1), ImageError::Truncated},
        {"no image data (type 0)", with([](TgaFile& f) { f.imageType = 0; }),
         ImageError::Unsupported},
        {"type 32", with([](TgaFile& f) { f.imageType = 32; }), ImageError::Unsupported},
        {"8-bit true colour", with([](TgaFile& f) { f.pixelBits = 8; }), ImageError::Unsupported},
        {"24-bit greyscale", with([](TgaFile& f) {
             f.imageType = 3;
             f.pixelBits = 24;
         }),
         ImageError::Unsupported},
        {"map without a map", with([](TgaFile& f) {
             f.imageType = 1;
             f.pixelBits = 8;
         }),
         ImageError::Unsupported},
        {"map of 8-bit entries", with([](TgaFile& f) {
             // Such a map is refused even though the image is true colour and would not use it.
             f.colourMapType = 1;
             f.mapLength = 1;
             f.mapEntryBits = 8;
         }),
         ImageError::Unsupported},
        {"colour map type 2", with([](TgaFile& f) { f.colourMapType = 2; }),
         ImageError::Unsupported},
        {"ID field past the end", with([](TgaFile& f) { f.idLength = 200; }),
         ImageError::Truncated},
        {"map past the end", with([](TgaFile& f) {
             // The map would need 1000 * 3 = 3000 bytes, while the body holds the 18 bytes of six
             // pixels.
             f.colourMapType = 1;
             f.mapLength = 1000;
             f.mapEntryBits = 24;
         }),
         ImageError::Truncated},
        {"65535 x 65535 in a 19-byte file", with([](TgaFile& f) {
             // 65535 * 65535 pixels still fit in 32 bits, but at three bytes each they come to
             // 12884508675, which does not.
             f.width = f.height = 65535;
             f.imageType = 10;
             f.body = "x";
         }),
         ImageError::Truncated},
        {"run-length data ends early", with([](TgaFile& f) {
             // 0x84 is a run of five, which leaves the sixth pixel without a packet.
             f.imageType = 10;
             f.body = std::string("\x84\x01\x02\x03", 4);
         }),
         ImageError::Truncated},
        {"raw packet ends early", with([](TgaFile& f) {
             // The header promises six pixels, 18 bytes, and six bytes follow.
             f.imageType = 10;
             f.body = std::string("\x05\x01\x02\x03\x04\x05\x06", 7);
         }),
         ImageError::Truncated},
    };
    for (const Case& c : cases) {
        Picture image;
        EXPECT_EQ(readTga(asBytes(c.bytes), image), c.expected) << c.name;
        // A refused file must leave the picture empty, even when some pixels could have been
        // decoded before the error.
        EXPECT_EQ(image.pixelCount(), 0u) << c.name;
    }
    // An index below the first index or past the map's end.
    for (unsigned index : {2u, 8u, 300u}) {
        TgaFile file = pictureMapped(24, 16, 3, false);
        // The map takes 5 * 3 bytes and each index two, so offsets 4 and 5 after it are the low
        // and high byte of the third pixel's index.
        file.body[5 * 3 + 4] = static_cast<char>(index & 0xFF);
        file.body[5 * 3 + 5] = static_cast<char>(index >> 8);
        Picture image;
        EXPECT_EQ(readTga(asBytes(file.bytes()), image), ImageError::Unsupported) << index;
    }
}

}  // namespace
}  // namespace morvidex::test
