// Reading BMP files: every header, depth and compression read converts to what the same
// picture as a TGA file converts to, byte for byte; every file cut short is refused as
// truncated; kinds not read are named. (Files real programs write: producers_test.cpp.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace morvidex::test {
namespace {

// Low byte first, as BMP stores its numbers. Bits above the low 16 are dropped, so callers may
// pass a wider value.
void put16(std::string& s, uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8 & 0xFF);
}
void put32(std::string& s, uint32_t v) {
    // The low half goes first, so the whole value is little-endian: 0x00FF0000 is written as 00 00
    // FF 00.
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

// A picture, top row first, as 0xAARRGGBB.
struct Art {
    // The pixel at x, y is argb[y * width + x], so argb must hold width * height entries.
    uint16_t width, height;
    std::vector<uint32_t> argb;
};

// The order matters: bmpFile takes every kind up to Core24 as having the 12-byte core header, so a
// new core kind belongs before Info1. A new kind also needs an entry in bitsOf, whose at() throws
// without one.
enum class Kind {
    Core1,
    Core4,
    Core8,
    Core24,
    Info1,
    Info4,
    Info8,
    Info8TopDown,
    Info16,
    Info16Masks565,
    Info24,
    Info24TopDown,
    Info32,
    V5Alpha32,
    V4Masks16,
    Rle8,
    Rle4,
};

// The picture's colours in first-met order (index 0 the first).
std::vector<uint32_t> tableOf(const Art& art) {
    std::vector<uint32_t> table;
    // Alpha is masked off, so pixels that differ only in alpha share an entry. Callers must keep
    // the number of different colours within what the kind's depth can index.
    for (const uint32_t c : art.argb) {
        if (std::find(table.begin(), table.end(), c & 0xFFFFFF) == table.end()) {
            table.push_back(c & 0xFFFFFF);
        }
    }
    return table;
}

// Run-length rows of indices, bottom row first: a run of zeros of 3 or more inside a row a
// delta, zeros ending a row an early end of line, zero rows ending the picture an early end,
// runs of three or more different indices absolute, the rest encoded runs.
std::string runLength(const std::vector<std::vector<uint8_t>>& rows, bool four) {
    std::string out;
    size_t lastRow = rows.size();
    // Rows are bottom first, so this drops rows at the top of the picture. Nothing is written for
    // them but the closing 0, 1, and a reader has to leave them at index 0.
    while (lastRow > 0 && std::all_of(rows[lastRow - 1].begin(), rows[lastRow - 1].end(),
                                      [](uint8_t i) { return i == 0; })) {
        --lastRow;
    }
    // Worked example, the top row of the 13-wide RLE8 picture, with indices 0 0 0 1 1 0 0 0 0 2 2
    // 2 3: a delta 00 02 03 00, a run 02 01, a delta 00 02 04 00, the runs 03 02 and 01 03, then
    // the line's end 00 00. The bottom row is all index 0 and gives the line's end alone.
    for (size_t y = 0; y < lastRow; ++y) {
        const std::vector<uint8_t>& row = rows[y];
        size_t end = row.size();
        while (end > 0 && row[end - 1] == 0) {
            --end;
        }
        size_t x = 0;
        while (x < end) {
            size_t same = 1;
            // A run's count is a single byte, hence the limit of 255; a longer run goes on in the
            // next turn of the loop.
            while (x + same < end && row[x + same] == row[x] && same < 255) {
                ++same;
            }
            // A delta moves right by `same` pixels and up by 0 rows without writing any, so the
            // result is right only if a reader starts every pixel at index 0. One or two zeros go
            // out as pixels instead.
            if (row[x] == 0 && same >= 3) {
                out += {0, 2, static_cast<char>(same), 0};
                x += same;
                continue;
            }
            size_t differ = 1;
            // Counts pixels that each differ from the one before. For 5 6 7 7 it stops at 3, so
            // the absolute run takes the first 7 and the second becomes a run of its own.
            while (x + differ < end && differ < 255 && row[x + differ] != row[x + differ - 1]) {
                ++differ;
            }
            // An absolute run cannot be shorter than 3: after a zero byte, 0, 1 and 2 mean end of
            // line, end of picture and delta.
            if (same == 1 && differ >= 3) {
                out += {0, static_cast<char>(differ)};
                std::string bytes;
                for (size_t k = 0; k < differ; ++k) {
                    // RLE8 takes a byte for each index; RLE4 packs two, the first in the high
                    // half. Indices 5 6 7 become 05 06 07 or 56 70.
                    if (!four) {
                        bytes += static_cast<char>(row[x + k]);
                    } else if (k % 2 == 0) {
                        bytes += static_cast<char>(row[x + k] << 4);
                    } else {
                        bytes.back() = static_cast<char>(bytes.back() | row[x + k]);
                    }
                }
                // Absolute data must fill whole 16-bit words. The count before it still gives
                // pixels, so a reader has to skip this byte by itself.
                if (bytes.size() % 2 != 0) {
                    bytes += '\0';
                }
                out += bytes;
                x += differ;
                continue;
            }
            out += static_cast<char>(same);
            // In RLE4 the byte holds two indices that a reader alternates between, so a run of one
            // index has it in both halves: 5 gives 0x55.
            out += static_cast<char>(four ? row[x] << 4 | row[x] : row[x]);
            x += same;
        }
        out += {0, 0};
    }
    out += {0, 1};
    return out;
}

// The picture as a BMP file of that kind, laid out as the format describes.
std::string bmpFile(const Art& art, Kind kind) {
    const bool core = kind <= Kind::Core24;
    const std::map<Kind, uint16_t> bitsOf = {{Kind::Core1, 1},      {Kind::Core4, 4},
                                             {Kind::Core8, 8},      {Kind::Core24, 24},
                                             {Kind::Info1, 1},      {Kind::Info4, 4},
                                             {Kind::Info8, 8},      {Kind::Info8TopDown, 8},
                                             {Kind::Info16, 16},    {Kind::Info16Masks565, 16},
                                             {Kind::Info24, 24},    {Kind::Info24TopDown, 24},
                                             {Kind::Info32, 32},    {Kind::V5Alpha32, 32},
                                             {Kind::V4Masks16, 16}, {Kind::Rle8, 8},
                                             {Kind::Rle4, 4}};
    const uint16_t bits = bitsOf.at(kind);
    const bool topDown = kind == Kind::Info8TopDown || kind == Kind::Info24TopDown;
    // The header's size is also what tells a reader which header it is: 12 core, 40 INFO, 108 V4,
    // 124 V5.
    const uint32_t headerSize = core                      ? 12
                                : kind == Kind::V5Alpha32 ? 124
                                : kind == Kind::V4Masks16 ? 108
                                                          : 40;
    uint32_t compression = 0;
    // In the order red, green, blue, alpha. Compression 3 means that the masks say where each
    // channel lies in a pixel.
    std::array<uint32_t, 4> masks{};
    if (kind == Kind::Info16Masks565) {
        compression = 3;
        masks = {0xF800, 0x07E0, 0x001F, 0};
    } else if (kind == Kind::V4Masks16) {
        compression = 3;
        masks = {0x0F00, 0x00F0, 0x000F, 0xF000};  // 4-4-4-4
    } else if (kind == Kind::V5Alpha32) {
        compression = 3;
        masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    } else if (kind == Kind::Rle8) {
        compression = 1;
    } else if (kind == Kind::Rle4) {
        compression = 2;
    }
    // Stays empty above 8 bits, which also makes the header's colour count 0 and leaves the table
    // out of the file.
    const std::vector<uint32_t> table = bits <= 8 ? tableOf(art) : std::vector<uint32_t>{};
    // The rows, bottom first unless top-down.
    std::vector<std::vector<uint8_t>> indexRows;
    std::string data;
    // Rows are padded to a multiple of 4 bytes. At 24 bits, 13 pixels take 39 bytes and a stride
    // of 40, while 16 pixels take 48 and need no padding.
    const size_t stride = (size_t{art.width} * bits + 31) / 32 * 4;
    for (size_t k = 0; k < art.height; ++k) {
        const size_t y = topDown ? k : art.height - 1 - k;
        std::string row;
        std::vector<uint8_t> indices;
        for (size_t x = 0; x < art.width; ++x) {
            const uint32_t c = art.argb[y * art.width + x];
            if (bits <= 8) {
                indices.push_back(static_cast<uint8_t>(
                    std::find(table.begin(), table.end(), c & 0xFFFFFF) - table.begin()));
            } else if (bits == 24) {
                // Blue, green, red: the low byte of the colour first.
                row +=
                    {static_cast<char>(c), static_cast<char>(c >> 8), static_cast<char>(c >> 16)};
            } else if (bits == 32) {
                // In the plain 32-bit kind the fourth byte is 0 for every pixel, yet the picture
                // must convert as an opaque one; only the V5 kind gives that byte a meaning
                // through its alpha mask.
                put32(row, kind == Kind::V5Alpha32 ? c : c & 0xFFFFFF);
            } else {
                const uint32_t r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF, a = c >> 24;
                // Each channel keeps its top bits. Magenta, 0xFF00FF, becomes 0x7C1F in 5-5-5 and
                // 0xF81F in 5-6-5. Channels of 0 or 255 lose nothing by this, which is why the
                // 16-bit cases are `sharp`.
                put16(row, kind == Kind::Info16 ? (r >> 3) << 10 | (g >> 3) << 5 | b >> 3
                           : kind == Kind::V4Masks16
                               ? (a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4
                               : (r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
            }
        }
        if (bits <= 8) {
            for (size_t x = 0; x < art.width; ++x) {
                const size_t bit = x * bits;
                if (bit % 8 == 0) {
                    row += '\0';
                }
                // The leftmost pixel sits in the highest bits of its byte. At 1 bit, pixel 10 is
                // bit 2 of the second byte and is shifted left by 8 - 1 - 2 = 5; at 4 bits, pixel
                // 1 is shifted by 0.
                row.back() = static_cast<char>(row.back() | indices[x] << (8 - bits - bit % 8));
            }
            // Kept in the order of the file, which for the two run-length kinds is bottom first,
            // as runLength expects.
            indexRows.push_back(indices);
        }
        row.resize(stride, '\0');
        data += row;
    }
    if (compression == 1 || compression == 2) {
        // The packed rows built above are replaced as a whole; the sizes written below are taken
        // from the compressed data.
        data = runLength(indexRows, compression == 2);
    }
    std::string header;
    put32(header, headerSize);
    if (core) {
        put16(header, art.width);
        put16(header, art.height);
        put16(header, 1);
        put16(header, bits);
    } else {
        put32(header, art.width);
        // A negative height marks rows stored top first: 7 rows are written as 0xFFFFFFF9.
        put32(header, topDown ? static_cast<uint32_t>(-int32_t{art.height}) : art.height);
        put16(header, 1);
        put16(header, bits);
        put32(header, compression);
        put32(header, static_cast<uint32_t>(data.size()));
        put32(header, 2835);
        put32(header, 2835);
        // The number of table entries really present, so an INFO file may carry fewer than its
        // depth allows. The core header has no such field.
        put32(header, static_cast<uint32_t>(table.size()));
        put32(header, 0);
        // V4 and V5 hold all four masks inside the header, right after its first 40 bytes. A
        // 40-byte header has the three colour masks following it instead; appending them to
        // `header` makes dataAt count them.
        if (headerSize > 40) {
            for (const uint32_t m : masks) {
                put32(header, m);
            }
            header.resize(headerSize, '\0');
        } else if (compression == 3) {
            for (size_t k = 0; k < 3; ++k) {
                put32(header, masks[k]);
            }
        }
    }
    std::string tableBytes;
    // With no count in a core header, a reader must take the table to have all 2 to the power of
    // `bits` entries, so unused ones are filled with black. Core entries are 3 bytes, the others
    // 4.
    for (size_t k = 0; k < (core && bits <= 8 ? size_t{1} << bits : table.size()); ++k) {
        const uint32_t c = k < table.size() ? table[k] : 0;
        tableBytes += {static_cast<char>(c), static_cast<char>(c >> 8), static_cast<char>(c >> 16)};
        if (!core) {
            tableBytes += '\0';
        }
    }
    std::string file = "BM";
    // 14 is the file header: the two letters and the three 32-bit fields written below.
    const uint32_t dataAt = static_cast<uint32_t>(14 + header.size() + tableBytes.size());
    put32(file, static_cast<uint32_t>(dataAt + data.size()));
    put32(file, 0);
    put32(file, dataAt);
    return file + header + tableBytes + data;
}

// A picture of `colours` colours (channels of 0 or 255 where `sharp`, as 16 bits hold them
// exactly), with rows and runs of index 0 for the run-length forms to skip.
Art artOf(uint16_t width, uint16_t height, unsigned colours, bool sharp, bool alpha) {
    Art art{width, height, {}};
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            unsigned k = (x / 3 + y * 5 + x * y) % colours;
            // The bottom row, the rest of row 2 after x = 4, and columns 5 to 8 of every row. The
            // first pixel also has k = 0, so this colour is the first one tableOf meets and gets
            // index 0, the only index runLength skips.
            if (y + 1 == height || (y == 2 && x > 4) || (x >= 5 && x < 9)) {
                k = 0;
            }
            // When `sharp`, bits 0, 1 and 2 of k switch red, green and blue fully on, so k = 5 is
            // 0xFF00FF and there are at most 8 colours. Otherwise the product can pass 24 bits
            // from k = 15 on; the excess falls in the alpha byte, which is set to 0xFF below.
            uint32_t c = sharp ? (k & 1 ? 0xFF0000 : 0) | (k & 2 ? 0xFF00 : 0) | (k & 4 ? 0xFF : 0)
                               : 0x102030u * (k + 1) ^ (k * 0x0A0B07u);
            if (k == 0) {
                c = sharp ? 0 : 0x203040;
            }
            // Clear pixels are 0 in every channel, not just in alpha, so both file formats hold
            // the same value for them.
            const bool clear = alpha && (x + y) % 7 == 0;
            art.argb.push_back(clear ? 0 : 0xFF000000u | c);
        }
    }
    return art;
}

// For kinds with a table, `colours` must not exceed what the depth can index: 2 at 1 bit, 16 at 4,
// 256 at 8. `alpha` also decides whether the picture is compared with a 32-bit TGA or a 24-bit
// one.
struct Case {
    const char* name;
    Kind kind;
    unsigned colours;
    bool sharp, alpha;
};

const std::vector<Case>& cases() {
    // Both the conversion test and the truncation test walk this list, so a kind added here is
    // covered by both.
    static const std::vector<Case> list = {
        {"core, 1 bit", Kind::Core1, 2, false, false},
        {"core, 4 bits", Kind::Core4, 16, false, false},
        {"core, 8 bits", Kind::Core8, 40, false, false},
        {"core, 24 bits", Kind::Core24, 60, false, false},
        {"INFO, 1 bit", Kind::Info1, 2, false, false},
        {"INFO, 4 bits", Kind::Info4, 11, false, false},
        {"INFO, 8 bits", Kind::Info8, 200, false, false},
        {"INFO, 8 bits, top-down", Kind::Info8TopDown, 30, false, false},
        {"INFO, 16 bits 5-5-5", Kind::Info16, 8, true, false},
        {"INFO, 16 bits 5-6-5 masks", Kind::Info16Masks565, 8, true, false},
        {"INFO, 24 bits", Kind::Info24, 90, false, false},
        {"INFO, 24 bits, top-down", Kind::Info24TopDown, 90, false, false},
        {"INFO, 32 bits", Kind::Info32, 90, false, false},
        {"V5, 32 bits with an alpha mask", Kind::V5Alpha32, 50, false, true},
        {"V4, 16 bits 4-4-4-4 with alpha", Kind::V4Masks16, 8, true, true},
        {"RLE8 with deltas and early ends", Kind::Rle8, 40, false, false},
        {"RLE4 with deltas and early ends", Kind::Rle4, 13, false, false},
    };
    return list;
}

// The include a file converts to, written in a folder of its own.
TEST(Bmp, EveryKindConvertsAsTheSamePictureInATga) {
    for (const Case& c : cases()) {
        for (const uint16_t width : {uint16_t{13}, uint16_t{16}}) {  // rows padded, and not
            const Art art = artOf(width, 7, c.colours, c.sharp, c.alpha);
            // Descriptor 0x20 marks a TGA stored top row first, the order of art.argb.
            const std::string tga = c.alpha ? tga32(art.width, art.height, 0x20, art.argb)
                                            : tga24(art.width, art.height, 0x20, [&] {
                                                  std::vector<uint32_t> rgb;
                                                  for (const uint32_t p : art.argb) {
                                                      rgb.push_back(p & 0xFFFFFF);
                                                  }
                                                  return rgb;
                                              }());
            std::string expected, got;
            // Both inputs are named pic, because the include's label comes from the file's name
            // and the two includes are compared byte for byte.
            ASSERT_EQ(convertAlone("pic.tga", tga, expected).status, 0) << c.name;
            const RunResult run = convertAlone("pic.bmp", bmpFile(art, c.kind), got);
            ASSERT_EQ(run.status, 0) << c.name << ": " << run.out;
            EXPECT_TRUE(sameBytes(expected, got)) << c.name << ", width " << width;
        }
    }
}

TEST(Bmp, EveryFileCutShortIsRefusedAsTruncated) {
    for (const Case& c : cases()) {
        // At 13 pixels the uncompressed rows end in padding, and the run-length data ends in its
        // 0, 1 mark, so even a file lacking only such last bytes has to be refused.
        const std::string file = bmpFile(artOf(13, 5, c.colours, c.sharp, c.alpha), c.kind);
        expectEveryPrefixTruncated("pic.bmp", file, 2, c.name);
    }
}

// Kinds not read, and damaged files, are refused naming what they are; nothing is written.
TEST(Bmp, KindsNotReadAndDamagedFilesAreNamed) {
    const Art art = artOf(13, 5, 16, false, false);
    const std::string good = bmpFile(art, Kind::Info8);
    // Offsets count from the start of the file, whose INFO header begins at 14: 10 is where the
    // pixel data starts, 18 the width, 26 the planes, 28 the bits a pixel and 30 the compression.
    // Data at 60 would begin inside the table, which starts at 54.
    auto changed = [&](size_t at, std::initializer_list<uint8_t> bytes) {
        return withBytes(good, at, bytes);
    };
    const std::string rle = bmpFile(art, Kind::Rle8);
    std::string runPastRow = rle;
    const size_t firstRun = 14 + 40 + 4 * tableOf(art).size();
    // Five line ends move past all five rows, so the first pixels after them lie above the
    // picture. Inserting at the start of the data keeps the data offset in the file header right.
    runPastRow.insert(firstRun, std::string(2 * art.height, '\0'));  // a line's end each row
    std::string pastTable = good;
    // The first pixel's index becomes 250, while the table has at most 16 entries.
    pastTable[14 + 40 + 4 * tableOf(art).size()] = static_cast<char>(250);
    expectRefusals(
        "pic.bmp",
        {
            {"an embedded JPEG", changed(30, {4}),
             "Input file is a BMP with an embedded JPEG, which is not read!"},
            {"an embedded PNG", changed(30, {5}),
             "Input file is a BMP with an embedded PNG, which is not read!"},
            {"2 bits a pixel", changed(28, {2}), "Input file is a BMP of a kind that is not read!"},
            {"a header of 20 bytes", changed(14, {20}),
             "Input file is a BMP of a kind that is not read!"},
            {"RLE4 at 8 bits", changed(30, {2}), "Input file is a BMP of a kind that is not read!"},
            {"two planes", changed(26, {2}), "Input file is not a valid BMP image!"},
            {"a width of 0", changed(18, {0}), "Input file is not a valid BMP image!"},
            {"rows inside the table", changed(10, {60}), "Input file is not a valid BMP image!"},
            {"a run above the last row", runPastRow, "Input file is not a valid BMP image!"},
            {"a colour past the table", pastTable, "Input file is not a valid BMP image!"},
        });
}

// A BMP's colour table is a palette file: its entries in order.
TEST(Bmp, AColourTableIsAPalette) {
    const Art art = artOf(13, 5, 16, false, false);
    ScratchDir dir;
    writeFile(dir / "pal.bmp", bmpFile(art, Kind::Info8));
    // A 24-bit file has no table, so it must be refused as a palette below.
    writeFile(dir / "true.bmp", bmpFile(art, Kind::Info24));
    writeFile(dir / "pic.tga", tga24(art.width, art.height, 0x20, [&] {
                  std::vector<uint32_t> rgb;
                  for (const uint32_t p : art.argb) {
                      rgb.push_back(p & 0xFFFFFF);
                  }
                  return rgb;
              }()));
    ASSERT_EQ(runMorvidex(dir.path(), {"--palette=pal.bmp", "-o", "a.inc", "pic.tga"}).status, 0);
    const std::string include = readFile(dir / "a.inc");
    // The table's first entries, in the file's order, as 6-bit values.
    const std::vector<uint32_t> table = tableOf(art);
    auto dac = [](uint32_t c, int shift) {
        char text[8];
        // The leading 0 keeps the number starting with a digit, as assemblers need for the h form:
        // 0x2A is 42, shifted to 10, and gives 00ah.
        std::snprintf(text, sizeof text, "0%02xh", (c >> shift & 0xFF) >> 2);
        return std::string(text);
    };
    // Here table[1] is 0x2A4B67, so the line looked for is " db 00ah,012h,019h ; 1".
    const std::string first =
        " db " + dac(table[1], 16) + "," + dac(table[1], 8) + "," + dac(table[1], 0) + " ; 1";
    EXPECT_NE(include.find(first), std::string::npos) << include.substr(0, 300);
    const RunResult run = runMorvidex(dir.path(), {"--palette=true.bmp", "pic.tga"});
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.out.find("it is not a BMP with a colour table"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace morvidex::test
