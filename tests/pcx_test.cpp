// Reading PCX files: every depth and count of planes read converts to what the same picture as
// a TGA file converts to, byte for byte; every file cut short is refused as truncated; kinds
// not read are named. (Files real programs write: producers_test.cpp.)
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace morvidex::test {
namespace {

// Low byte first: 0x0102 is appended as 02 01. Bits above the sixteenth are dropped by the masks.
void put16(std::string& s, uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8 & 0xFF);
}

// The defaults give a window at 0, 0, no padding and run-length encoding, so a case names only
// what departs from that. `bits` counts the bits of a pixel in one plane, and `extraLineBytes` is
// added to the line of each plane.
struct Kind {
    const char* name;
    uint8_t bits, planes;
    uint16_t xMin = 0, yMin = 0;
    uint16_t extraLineBytes = 0;
    bool stored = false;  // encoding 0: the lines as they are, no runs
};

// A picture's pixels, top row first, as 0xAARRGGBB, of at most `colours` colours.
std::vector<uint32_t> artOf(uint16_t width, uint16_t height, unsigned colours, bool alpha) {
    std::vector<uint32_t> argb;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // In the top row x = 6, 7, 8, 9 give 3, 3, 4, 4, so pixels come in pairs; in the
            // second row the x * y term changes the value at each step.
            const unsigned k = x < 6 ? 1 : (x / 2 + y * 3 + x * y) % colours;  // runs and not
            const uint32_t c = colours == 2 ? (k ? 0xFFFFFF : 0) : (0x1F2F3Fu * (k + 1)) ^ (k << 4);
            // A transparent pixel is 0 throughout, its colour included, on the diagonals where x +
            // y divides by 5.
            argb.push_back(alpha && (x + y) % 5 == 0 ? 0 : 0xFF000000u | (c & 0xFFFFFF));
        }
    }
    return argb;
}

// The picture as a PCX file of that kind: the palette the first-met colours, each line the
// planes' bytes one after another, run-length encoded across the planes.
std::string pcxFile(const Kind& kind, uint16_t width, uint16_t height,
                    const std::vector<uint32_t>& argb) {
    // The first six pixels of a row have k = 1, so with two colours white gets index 0 and black
    // index 1. A reader that took index 0 for black would swap them.
    std::vector<uint32_t> table;
    for (const uint32_t c : argb) {
        if (std::find(table.begin(), table.end(), c & 0xFFFFFF) == table.end()) {
            table.push_back(c & 0xFFFFFF);
        }
    }
    const bool trueColour = kind.bits == 8 && kind.planes >= 3;
    // The line of a plane is rounded up to whole 16-bit words: 13 pixels at 1 bit take 2 bytes, at
    // 4 bits 8 bytes, at 8 bits 14 bytes.
    const uint16_t lineBytes =
        static_cast<uint16_t>(((width * kind.bits + 15) / 16) * 2 + kind.extraLineBytes);
    std::string header(128, '\0');
    header[0] = 0x0A;
    header[1] = 5;
    header[2] = kind.stored ? 0 : 1;
    header[3] = static_cast<char>(kind.bits);
    std::string window;
    put16(window, kind.xMin);
    put16(window, kind.yMin);
    // The window's end is its last pixel, not one past it: xMin 5 and width 13 give 17.
    put16(window, uint32_t{kind.xMin} + width - 1);
    put16(window, uint32_t{kind.yMin} + height - 1);
    header.replace(4, 8, window);
    // Up to 16 colours fit in the header, three bytes each from byte 16 on. Pictures of 8 bits
    // have their palette after the data, or none when they are true colour.
    if (!trueColour && !(kind.bits == 8)) {
        for (size_t k = 0; k < table.size() && k < 16; ++k) {
            header[16 + 3 * k] = static_cast<char>(table[k] >> 16);
            header[17 + 3 * k] = static_cast<char>(table[k] >> 8);
            header[18 + 3 * k] = static_cast<char>(table[k]);
        }
    }
    header[65] = static_cast<char>(kind.planes);
    std::string bpl;
    put16(bpl, lineBytes);
    // This is the length of one plane's line, not of all planes together.
    header.replace(66, 2, bpl);
    header[68] = 1;
    std::string data;
    for (size_t y = 0; y < height; ++y) {
        // One buffer holds the line of every plane in turn; the bytes past the window stay 0.
        std::string scan(size_t{lineBytes} * kind.planes, '\0');
        for (size_t x = 0; x < width; ++x) {
            const uint32_t c = argb[y * width + x];
            if (trueColour) {
                // The planes are red, green, blue and then alpha, each `lineBytes` long.
                scan[x] = static_cast<char>(c >> 16);
                scan[lineBytes + x] = static_cast<char>(c >> 8);
                scan[2 * lineBytes + x] = static_cast<char>(c);
                if (kind.planes == 4) {
                    scan[3 * lineBytes + x] = static_cast<char>(c >> 24);
                }
                continue;
            }
            const size_t index = static_cast<size_t>(
                std::find(table.begin(), table.end(), c & 0xFFFFFF) - table.begin());
            // Plane 0 takes the lowest bits of the index. Index 6 at 2 bits in 2 planes puts 2 in
            // plane 0 and 1 in plane 1; index 5 at 1 bit in 4 planes sets planes 0 and 2.
            for (size_t p = 0; p < kind.planes; ++p) {
                const size_t value = index >> (p * kind.bits) & ((1u << kind.bits) - 1);
                const size_t bit = x * kind.bits;
                char& byte = scan[p * lineBytes + bit / 8];
                // The leftmost pixel takes the top bits of its byte: at 2 bits, x = 1 has bit = 2
                // and is shifted left by 4. The OR relies on the buffer starting as zeros.
                byte = static_cast<char>(static_cast<size_t>(byte) |
                                         value << (8 - kind.bits - bit % 8));
            }
        }
        if (kind.stored) {
            data += scan;
            continue;
        }
        for (size_t at = 0; at < scan.size();) {
            size_t run = 1;
            // A run may cross from one plane into the next but not into the next line, as `scan`
            // ends with the line. The count has six bits, hence 63 at most.
            while (at + run < scan.size() && scan[at + run] == scan[at] && run < 63) {
                ++run;
            }
            const auto b = static_cast<uint8_t>(scan[at]);
            // A lone byte of 0xC0 or more would read as a count, so it is written as a run of one:
            // C5 becomes C1 C5.
            if (run > 1 || b >= 0xC0) {
                data += static_cast<char>(0xC0 | run);
            }
            data += scan[at];
            at += run;
        }
    }
    std::string file = header + data;
    // The palette block is the marker byte and 256 entries of three bytes, 769 bytes at the very
    // end; entries past the table are black.
    if (kind.bits == 8 && kind.planes == 1) {
        file += '\x0C';
        for (size_t k = 0; k < 256; ++k) {
            const uint32_t c = k < table.size() ? table[k] : 0;
            file += {static_cast<char>(c >> 16), static_cast<char>(c >> 8), static_cast<char>(c)};
        }
    }
    return file;
}

struct Case {
    Kind kind;
    unsigned colours;
};

// In each case `colours` is no more than the bits and planes can number, for instance 16 for 2
// bits in 2 planes; a larger index would lose its upper bits in pcxFile.
const std::vector<Case>& cases() {
    static const std::vector<Case> list = {
        {{"1 bit (black and white)", 1, 1}, 2},
        {{"1 bit in 4 planes (EGA)", 1, 4}, 16},
        {{"2 bits (CGA)", 2, 1}, 4},
        {{"2 bits in 2 planes", 2, 2}, 16},
        {{"4 bits", 4, 1}, 16},
        {{"8 bits, the palette at the end", 8, 1}, 200},
        {{"8 bits in 3 planes", 8, 3}, 100},
        {{"8 bits in 4 planes, with alpha", 8, 4}, 100},
        {{"a window away from 0, 0", 8, 1, 5, 3}, 60},
        {{"lines padded past the window", 4, 1, 0, 0, 6}, 16},
        {{"8 bits, lines stored without runs", 8, 1, 0, 0, 2, true}, 200},
        {{"1 bit in 4 planes, lines stored without runs", 1, 4, 0, 0, 0, true}, 16},
    };
    return list;
}

// Descriptor 0x20 marks the top row as first, the order artOf gives. Without alpha the top byte is
// cleared before the 24-bit file is made.
std::string tgaOf(uint16_t width, uint16_t height, const std::vector<uint32_t>& argb, bool alpha) {
    if (alpha) {
        return tga32(width, height, 0x20, argb);
    }
    std::vector<uint32_t> rgb;
    for (const uint32_t p : argb) {
        rgb.push_back(p & 0xFFFFFF);
    }
    return tga24(width, height, 0x20, rgb);
}

TEST(Pcx, EveryKindConvertsAsTheSamePictureInATga) {
    for (const Case& c : cases()) {
        // At 1 bit, 16 pixels fill their two bytes exactly, while 13 leave the last byte partly
        // used.
        for (const uint16_t width : {uint16_t{13}, uint16_t{16}}) {
            // Four planes mean alpha only at 8 bits; at 1 bit they are the four bits of an index.
            const bool alpha = c.kind.planes == 4 && c.kind.bits == 8;
            const std::vector<uint32_t> art = artOf(width, 7, c.colours, alpha);
            std::string expected, got;
            ASSERT_EQ(convertAlone("pic.tga", tgaOf(width, 7, art, alpha), expected).status, 0);
            const RunResult run = convertAlone("pic.pcx", pcxFile(c.kind, width, 7, art), got);
            ASSERT_EQ(run.status, 0) << c.kind.name << ": " << run.out;
            EXPECT_TRUE(sameBytes(expected, got)) << c.kind.name << ", width " << width;
        }
    }
}

TEST(Pcx, EveryFileCutShortIsRefusedAsTruncated) {
    for (const Case& c : cases()) {
        const bool alpha = c.kind.planes == 4 && c.kind.bits == 8;
        // The kinds end differently: 8 bits in one plane closes with the palette block, the others
        // with line data.
        const std::string file = pcxFile(c.kind, 13, 4, artOf(13, 4, c.colours, alpha));
        expectEveryPrefixTruncated("pic.pcx", file, 4, c.kind.name);
    }
}

TEST(Pcx, KindsNotReadAndDamagedFilesAreNamed) {
    const std::vector<uint32_t> art = artOf(13, 4, 100, false);
    const std::string good = pcxFile({"8 bits", 8, 1}, 13, 4, art);
    auto changed = [&](size_t at, std::initializer_list<uint8_t> bytes) {
        return withBytes(good, at, bytes);
    };
    std::string noPalette = good;
    // 769 bytes from the end is the marker before the 768 palette bytes.
    noPalette[noPalette.size() - 769] = 0x0B;
    // The other fields stay as in the good file, so each change contradicts them: a window
    // starting at 20 still ends at 12, and lines of 4 bytes cannot hold 13 pixels of 8 bits.
    expectRefusals("pic.pcx", {
                                  {"8 bits in 2 planes", changed(65, {2}),
                                   "Input file is a PCX of a kind that is not read!"},
                                  {"4 bits in 2 planes", changed(65, {2}).replace(3, 1, "\x04"),
                                   "Input file is a PCX of a kind that is not read!"},
                                  {"a window ending before it starts", changed(4, {20}),
                                   "Input file is not a valid PCX image!"},
                                  {"lines shorter than the window", changed(66, {4, 0}),
                                   "Input file is not a valid PCX image!"},
                                  {"no 0Ch before the palette", noPalette,
                                   "Input file is not a valid PCX image!"},
                              });
}

}  // namespace
}  // namespace morvidex::test
