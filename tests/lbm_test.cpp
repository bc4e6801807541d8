// Reading IFF pictures (LBM): PBM and ILBM files built from the published layout, raw and
// ByteRun1, with masks, transparent colours and extra-half-brite, convert to what the same
// picture as a TGA file converts to, byte for byte; every file cut short is refused as
// truncated; HAM and kinds not read are named; colour-cycling ranges are read.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "image/lbm_reader.h"
#include "tests/test_support.h"

namespace morvidex::test {
namespace {

// IFF numbers are big-endian, so the high byte goes first. Bits above the low 16 are dropped,
// which lets callers pass wider values.
void big16(std::string& s, uint32_t v) {
    s += static_cast<char>(v >> 8 & 0xFF);
    s += static_cast<char>(v & 0xFF);
}
void big32(std::string& s, uint32_t v) {
    big16(s, v >> 16);
    big16(s, v & 0xFFFF);
}
// The size field counts the data alone, while the zero after odd data keeps the next chunk at an
// even offset. Three bytes of data give size 3 and a chunk of 8 + 3 + 1 = 12 bytes.
std::string chunk(const std::string& id, const std::string& data) {
    std::string c = id;
    big32(c, static_cast<uint32_t>(data.size()));
    c += data;
    if (data.size() % 2 != 0) {
        c += '\0';
    }
    return c;
}

// ByteRun1 of a row: repeats of 3 or more, literals of up to 128 between them.
std::string byteRun(const std::string& row) {
    // For the row AAAAB the first pass finds 4 equal bytes and writes 1 - 4 = -3 and A; the second
    // finds no repeat and writes 0, for one literal, and B.
    std::string out;
    for (size_t at = 0; at < row.size();) {
        size_t same = 1;
        // The cap of 128 gives the control byte -127. One more would give -128, which ByteRun1
        // keeps as a no-operation.
        while (at + same < row.size() && row[at + same] == row[at] && same < 128) {
            ++same;
        }
        if (same >= 3) {
            out += static_cast<char>(1 - static_cast<int>(same));
            out += row[at];
            at += same;
            continue;
        }
        // The literal grows until a repeat of 3 starts at its next byte. Its first byte cannot
        // start one, since the count above came out below 3, so `literal` ends at 1 or more: the
        // control byte below stays in 0 to 127 and `at` always advances.
        size_t literal = 0;
        while (at + literal < row.size() && literal < 128) {
            // Counting stops at 3, which is enough to know that a repeat starts here.
            size_t ahead = 1;
            while (at + literal + ahead < row.size() && ahead < 3 &&
                   row[at + literal + ahead] == row[at + literal]) {
                ++ahead;
            }
            if (ahead >= 3) {
                break;
            }
            ++literal;
        }
        out += static_cast<char>(literal - 1);
        out += row.substr(at, literal);
        at += literal;
    }
    return out;
}

// How lbmFile is to store a picture, and what tgaOf must do to match it. `chunky` means a byte per
// pixel (PBM) instead of bit planes (ILBM); `planes` goes into BMHD for both. `masking` is written
// to BMHD as it is.
struct Kind {
    const char* name;
    bool chunky;
    uint8_t planes;
    bool packed;
    uint8_t masking = 0;  // 1 a mask plane, 2 a transparent colour
    bool halfBrite = false;
};

// Pixel x,y is indices[y * width + x]. Tests shorten `cmap` on purpose, so an index may lie past
// its end: for extra-half-brite that means a halved colour, otherwise a damaged file.
struct Art {
    uint16_t width, height;
    std::vector<uint8_t> indices;  // top row first
    std::vector<uint32_t> cmap;    // 0xRRGGBB
};

Art artOf(uint16_t width, uint16_t height, unsigned colours) {
    Art art{width, height, {}, {}};
    for (unsigned k = 0; k < colours; ++k) {
        // From k = 6 the product needs more than 24 bits (0x2A1B0C * 7 = 0x126BD54), so the top
        // byte of an entry can hold stray bits. lbmFile writes the low three bytes only and tgaOf
        // covers the top one with alpha; other users must do likewise.
        art.cmap.push_back((0x2A1B0Cu * (k + 1)) ^ (k << 17) ^ (k * 37));
    }
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // The first five pixels of a row share one index, so packed chunky rows hold a repeat;
            // the rest vary. With 16 colours, x = 6, y = 1 gives 3 + 3 + 6 = 12.
            art.indices.push_back(
                static_cast<uint8_t>(x < 5 ? 1 % colours : (x / 2 + y * 3 + x * y) % colours));
        }
    }
    return art;
}

// The picture as an IFF file: BMHD, CMAP (with the kind's extras), then BODY; `extra`
// chunks (CRNG, CCRT, CAMG) before the BODY.
std::string lbmFile(const Art& art, const Kind& kind, const std::string& extra = "") {
    // BMHD in order: size, position (two zero words), planes, masking, compression, a pad byte,
    // transparent colour, pixel aspect, page size.
    std::string bmhd;
    big16(bmhd, art.width);
    big16(bmhd, art.height);
    big32(bmhd, 0);
    bmhd += {static_cast<char>(kind.planes), static_cast<char>(kind.masking),
             static_cast<char>(kind.packed ? 1 : 0), 0};
    // Index 3 is written for every kind but counts only when masking is 2; tgaOf tests for the
    // same 3, so the two must change together.
    big16(bmhd, 3);  // the transparent colour
    bmhd += {10, 11};
    big16(bmhd, art.width);
    big16(bmhd, art.height);
    std::string cmap;
    // An extra-half-brite file stores 32 colours only; indices 32 to 63 are the same colours at
    // half brightness.
    const size_t entries = kind.halfBrite ? 32 : art.cmap.size();
    for (size_t k = 0; k < entries; ++k) {
        cmap += {static_cast<char>(art.cmap[k] >> 16), static_cast<char>(art.cmap[k] >> 8),
                 static_cast<char>(art.cmap[k])};
    }
    std::string body;
    // A plane's row is padded to whole 16-bit words: 13 or 16 pixels take 2 bytes, 40 take 6.
    const size_t planeBytes = (size_t{art.width} + 15) / 16 * 2;
    for (size_t y = 0; y < art.height; ++y) {
        std::string row;
        if (kind.chunky) {
            for (size_t x = 0; x < art.width; ++x) {
                row += static_cast<char>(art.indices[y * art.width + x]);
            }
            // PBM rows are padded to an even length; the pad byte goes through the packing with
            // the rest of the row.
            if (art.width % 2 != 0) {
                row += '\0';
            }
        } else {
            // The planes are interleaved by row: all of row 0's planes, then row 1's. A mask is
            // one more plane after the colour planes and does not count in BMHD's number of
            // planes.
            const size_t planes = size_t{kind.planes} + (kind.masking == 1 ? 1u : 0u);
            row.assign(planeBytes * planes, '\0');
            for (size_t x = 0; x < art.width; ++x) {
                const uint8_t index = art.indices[y * art.width + x];
                for (size_t p = 0; p < kind.planes; ++p) {
                    if ((index >> p & 1) != 0) {
                        // The leftmost pixel is the highest bit: x = 10 sets 0x80 >> 2 = 0x20 in
                        // the plane's second byte.
                        row[p * planeBytes + x / 8] |= static_cast<char>(0x80 >> (x % 8));
                    }
                }
                // A set mask bit makes the pixel visible. tgaOf clears pixels by the same (x + y)
                // % 4 rule, so change both or neither.
                if (kind.masking == 1 && (x + y) % 4 != 0) {  // every fourth pixel clear
                    row[kind.planes * planeBytes + x / 8] |= static_cast<char>(0x80 >> (x % 8));
                }
            }
        }
        // Packing starts afresh for each row, so no repeat or literal runs on into the next one.
        body += kind.packed ? byteRun(row) : row;
    }
    std::string camg;
    // Bit 0x80 of CAMG's view mode marks extra-half-brite. Without it, six planes with 32 colours
    // would just be indices past CMAP.
    if (kind.halfBrite) {
        big32(camg, 0x80);
        camg = chunk("CAMG", camg);
    }
    const std::string form = std::string(kind.chunky ? "PBM " : "ILBM") + chunk("BMHD", bmhd) +
                             chunk("CMAP", cmap) + camg + extra + chunk("BODY", body);
    std::string file = "FORM";
    // The FORM size leaves out "FORM" and the size field itself but counts the four-letter kind,
    // so it is the file's size less 8.
    big32(file, static_cast<uint32_t>(form.size()));
    return file + form;
}

// The same picture as a TGA: CMAP's colours (halved past 32 for extra-half-brite), clear
// where the mask or the transparent colour says.
std::string tgaOf(const Art& art, const Kind& kind) {
    std::vector<uint32_t> argb;
    for (size_t k = 0; k < art.indices.size(); ++k) {
        const uint8_t index = art.indices[k];
        const size_t x = k % art.width, y = k / art.width;
        // Index 40 takes entry 8 halved. The shift also pushes each channel's lowest bit into the
        // channel below, and the mask removes it: 0x010203 >> 1 is 0x008101, masked 0x000101.
        uint32_t c = index < 32 || !kind.halfBrite ? art.cmap[index]
                                                   : (art.cmap[index - 32] >> 1) & 0x7F7F7F;
        const bool clear =
            (kind.masking == 1 && (x + y) % 4 == 0) || (kind.masking == 2 && index == 3);
        // A clear pixel is zero in colour as well as alpha; the others are fully opaque.
        argb.push_back(clear ? 0 : 0xFF000000u | c);
    }
    // 0x20 is the TGA descriptor bit for rows stored from the top, the order of Art's indices.
    return tga32(art.width, art.height, 0x20, argb);
}

const std::vector<Kind>& kinds() {
    static const std::vector<Kind> list = {
        {"PBM, raw", true, 8, false},
        {"PBM, ByteRun1", true, 8, true},
        {"ILBM, 1 plane", false, 1, true},
        {"ILBM, 4 planes, raw", false, 4, false},
        {"ILBM, 5 planes", false, 5, true},
        {"ILBM, 8 planes", false, 8, true},
        {"ILBM, a mask plane", false, 4, true, 1},
        {"ILBM, a transparent colour", false, 4, true, 2},
        {"PBM, a transparent colour", true, 8, true, 2},
        {"ILBM, extra-half-brite", false, 6, true, 0, true},
    };
    return list;
}

unsigned coloursOf(const Kind& kind) {
    // Extra-half-brite indices need all 64 values though only 32 colours are stored. With 8
    // planes, 150 colours reach past 127 and so use the top plane: 40 pixels wide, x = 30, y = 4
    // gives 15 + 12 + 120 = 147. Fewer planes use every value they can hold.
    return kind.halfBrite ? 64 : kind.planes >= 8 ? 150 : 1u << kind.planes;
}

TEST(Lbm, EveryKindConvertsAsTheSamePictureInATga) {
    for (const Kind& kind : kinds()) {
        // Width 13 leaves a part-filled byte and an odd PBM row, 16 fills its words exactly, and
        // 40 is whole bytes that still need padding to a word.
        for (const uint16_t width : {uint16_t{13}, uint16_t{16}, uint16_t{40}}) {
            Art art = artOf(width, 6, coloursOf(kind));
            if (kind.halfBrite) {
                // The indices were made for 64 colours and still run past 31; only the stored
                // palette shrinks.
                art.cmap.resize(32);
            }
            std::string expected, got;
            // Both files are called pic because the file's name becomes the label in the include,
            // and the two includes must match byte for byte.
            ASSERT_EQ(convertAlone("pic.tga", tgaOf(art, kind), expected).status, 0) << kind.name;
            const RunResult run = convertAlone("pic.lbm", lbmFile(art, kind), got);
            ASSERT_EQ(run.status, 0) << kind.name << ": " << run.out;
            EXPECT_TRUE(sameBytes(expected, got)) << kind.name << ", width " << width;
        }
    }
}

TEST(Lbm, EveryFileCutShortIsRefusedAsTruncated) {
    for (const Kind& kind : kinds()) {
        Art art = artOf(13, 4, coloursOf(kind));
        if (kind.halfBrite) {
            art.cmap.resize(32);
        }
        // lbmFile writes true sizes, so a cut file is shorter than its own headers say. That sets
        // it apart from the damaged BODY in the next test, whose sizes agree with what is there.
        const std::string file = lbmFile(art, kind);
        expectEveryPrefixTruncated("pic.lbm", file, 4, kind.name);
    }
}

TEST(Lbm, HamAndKindsNotReadAndDamagedFilesAreNamed) {
    const Art art = artOf(13, 4, 16);
    const Kind ilbm{"ILBM", false, 4, true};
    std::string ham;
    // CAMG's bit 0x800 marks HAM; the chunk goes in through lbmFile's `extra`.
    big32(ham, 0x800);
    std::string shortBody = lbmFile(art, ilbm);
    shortBody.resize(shortBody.size() - 6);  // the FORM and BODY sizes then lie
    std::string sizes = shortBody;
    // Overwrites the four bytes in place, so offsets found earlier stay right.
    auto setBig32 = [](std::string& s, size_t at, uint32_t v) {
        std::string b;
        big32(b, v);
        s.replace(at, 4, b);
    };
    // Both sizes are made to fit the shortened file: the container is then sound, and the fault is
    // that BODY's data stops before its last row is full. Left as they were, the sizes would make
    // this a truncated file, with another message.
    setBig32(sizes, 4, static_cast<uint32_t>(sizes.size() - 8));
    const size_t bodyAt = sizes.find("BODY");
    setBig32(sizes, bodyAt + 4, static_cast<uint32_t>(sizes.size() - bodyAt - 8));
    // Five planes can hold indices that 16 entries do not cover: x = 12, y = 1 gives 6 + 3 + 12 =
    // 21.
    Art fewColours = artOf(13, 4, 32);
    fewColours.cmap.resize(16);  // indices up to 31
    const std::string pastCmap = lbmFile(fewColours, {"ILBM", false, 5, true});
    std::string anim = lbmFile(art, ilbm);
    // Bytes 8 to 11 hold the FORM's kind, after "FORM" and its size. The new name is as long as
    // the old, so no size changes.
    anim.replace(8, 4, "ANIM");
    expectRefusals(
        "pic.lbm",
        {
            {"HAM", lbmFile(art, {"HAM", false, 6, true}, chunk("CAMG", ham)),
             "Input file is a HAM picture, which is not read!"},
            {"a FORM ANIM", anim, "Input file is an IFF picture of a kind that is not read!"},
            {"PBM of 4 planes", lbmFile(art, {"PBM", true, 4, true}),
             "Input file is an IFF picture of a kind that is not read!"},
            {"a BODY ending inside its rows", sizes, "Input file is not a valid LBM image!"},
            {"a colour past CMAP", pastCmap, "Input file is not a valid LBM image!"},
        });
}

// CRNG (rate, active and reverse flags, first and last entry) and CCRT (direction, first and
// last, the time of a step) are read in the file's order; CCRT's time made CRNG's units.
TEST(Lbm, ColourCyclingRangesAreRead) {
    const Art art = artOf(13, 4, 16);
    std::string crng, reverse, ccrt;
    // A pad word opens the CRNG chunk, before the rate.
    big16(crng, 0);
    big16(crng, 8192);  // 30 steps a second
    big16(crng, 1);     // active
    crng += {4, 9};
    big16(reverse, 0);
    big16(reverse, 16384);
    big16(reverse, 2);  // reverse, not active
    reverse += {10, 15};
    big16(ccrt, static_cast<uint16_t>(-1));  // backwards
    ccrt += {1, 3};
    // CCRT gives a step's time as whole seconds and then microseconds. A CRNG rate of 16384 means
    // 60 steps a second, and a quarter second is 15 of those sixtieths, hence the division by 15.
    big32(ccrt, 0);
    big32(ccrt, 250000);  // a step each quarter second: 16384 / 15
    big16(ccrt, 0);
    const std::string file =
        lbmFile(art, {"ILBM", false, 4, true},
                chunk("CRNG", crng) + chunk("CRNG", reverse) + chunk("CCRT", ccrt));
    std::vector<CycleRange> ranges;
    ASSERT_EQ(readLbmCycles(asBytes(file), ranges), ImageError::None);
    // An assertion, not an expectation, because the lines below index the vector.
    ASSERT_EQ(ranges.size(), 3u);
    EXPECT_EQ(ranges[0].first, 4);
    EXPECT_EQ(ranges[0].last, 9);
    EXPECT_EQ(ranges[0].rate, 8192u);
    EXPECT_TRUE(ranges[0].active);
    EXPECT_FALSE(ranges[0].reverse);
    EXPECT_EQ(ranges[1].first, 10);
    EXPECT_TRUE(ranges[1].reverse);
    // The reader returns inactive ranges too, with the flag unset; leaving them out is a later
    // step, checked in the test that runs DOSBox.
    EXPECT_FALSE(ranges[1].active);
    EXPECT_EQ(ranges[2].first, 1);
    EXPECT_EQ(ranges[2].last, 3);
    EXPECT_EQ(ranges[2].rate, 1092u);  // 16384 / 15, rounded
    // CCRT has no separate flags: a direction of -1 reads as both active and reversed.
    EXPECT_TRUE(ranges[2].reverse);
    EXPECT_TRUE(ranges[2].active);
    // The cycling chunks must not get in the way of an ordinary conversion of the same file.
    std::string include;
    EXPECT_EQ(convertAlone("pic.lbm", file, include).status, 0);
}

// ILBM files netpbm's ppmtoilbm writes (through CMAP for 2, 12 and 90 colours; 24 planes for
// 300), packed and not, convert to what their PNG sources convert to.
TEST(Lbm, FilesNetpbmWritesConvertAsTheirSource) {
    // A failed assertion inside a helper ends only the helper; this wrapper ends the test as well
    // when a tool is missing.
    ASSERT_NO_FATAL_FAILURE(requireProducers({"ppmtoilbm", "pngtopnm"}, false));
    for (const unsigned colours : {2u, 12u, 90u, 300u}) {
        PngFile png{37, 11};
        for (uint32_t y = 0; y < 11; ++y) {
            for (uint32_t x = 0; x < 37; ++x) {
                const uint32_t k = (x * 11 + y * 37) % colours;
                png.rows += {static_cast<char>(k * 7), static_cast<char>(k * 13 >> 2),
                             static_cast<char>(k & 0xF0)};
            }
        }
        ScratchDir dir;
        writeFile(dir / "src.png", png.bytes());
        std::string expected;
        // The label is set by hand because src.png and out.lbm would otherwise name their data
        // differently.
        const RunResult source = runMorvidex(
            dir.path(), {"--colours=255", "--label=pic", "-o", "expected.inc", "src.png"});
        ASSERT_EQ(source.status, 0) << source.out;
        // With no option ppmtoilbm packs the BODY, and with -nocompress it writes it raw. The
        // second pass overwrites out.lbm and got.inc, so each is checked within its own pass.
        for (const std::string options : {"", "-nocompress"}) {
            ASSERT_EQ(
                std::system(("cd '" + dir.path().string() + "' && pngtopnm src.png | ppmtoilbm " +
                             options + " > out.lbm 2>/dev/null")
                                .c_str()),
                0);
            const RunResult run = runMorvidex(
                dir.path(), {"--colours=255", "--label=pic", "-o", "got.inc", "out.lbm"});
            ASSERT_EQ(run.status, 0) << colours << " colours " << options << ": " << run.out;
            EXPECT_TRUE(sameBytes(readFile(dir / "expected.inc"), readFile(dir / "got.inc")))
                << colours << " colours " << options;
        }
    }
}

// The numbers of an include's rows, in order.
std::vector<unsigned> rowNumbers(const std::string& include) {
    std::vector<unsigned> numbers;
    // The search starts at the comment on the size line, which skips the palette rows and the size
    // itself. If that comment is absent, the result is empty.
    const size_t rows = include.find(" ; x,y size of icon");
    for (size_t at = include.find(" db ", rows); at != std::string::npos;
         at = include.find(" db ", at + 1)) {
        const size_t end = include.find("\r\n", at);
        std::string line = include.substr(at + 4, end - at - 4);
        for (size_t k = 0; k < line.size();) {
            const size_t comma = line.find(',', k);
            // On the last number `comma` is npos, and substr cuts the huge count down to the
            // line's end. For "7,12" the passes give 7 with k = 2, then 12 with k = 4, which ends
            // the loop.
            numbers.push_back(static_cast<unsigned>(std::stoul(line.substr(k, comma - k))));
            k = comma == std::string::npos ? line.size() : comma + 1;
        }
    }
    return numbers;
}

// With --indexed each pixel is its index as painted: entries 4 to 7, one blue painted four
// times for a cycling range, stay 4 to 7 (by colour they would all be 4), and the palette
// block lists the file's entries in order, the duplicates too; the transparent colour keeps
// its index.
TEST(Lbm, IndexedPixelsKeepTheirNumbersAsPainted) {
    Art art = artOf(16, 6, 10);
    for (size_t k = 4; k < 8; ++k) {
        art.cmap[k] = 0x2040C0;
    }
    for (const Kind& kind : {Kind{"PBM", true, 8, true}, Kind{"ILBM", false, 4, true},
                             Kind{"ILBM, a transparent colour", false, 4, true, 2}}) {
        ScratchDir dir;
        writeFile(dir / "pic.lbm", lbmFile(art, kind));
        const RunResult run = runMorvidex(dir.path(), {"--indexed", "pic.lbm"});
        ASSERT_EQ(run.status, 0) << kind.name << ": " << run.out << run.err;
        const std::string include = readFile(dir / "pic.inc");
        // Widened to unsigned so that it compares directly with what rowNumbers returns.
        const std::vector<unsigned> painted(art.indices.begin(), art.indices.end());
        EXPECT_EQ(rowNumbers(include), painted) << kind.name << include;
        for (size_t k = 4; k < 8; ++k) {
            // The palette block holds 6-bit DAC values: 0x20, 0x40 and 0xC0 shifted right by 2 are
            // 08h, 10h and 30h.
            EXPECT_NE(include.find(" db 008h,010h,030h ; " + std::to_string(k)), std::string::npos)
                << kind.name << include.substr(0, 600);
        }
        // Ten entries end at number 9, so the list reaches the last one.
        EXPECT_NE(include.find("; 9\r\n"), std::string::npos) << kind.name;
    }
    // Frames keep them, each frame its cells' indices; so do tiles, every form and format.
    {
        ScratchDir dir;
        writeFile(dir / "pic.lbm", lbmFile(art, {"PBM", true, 8, true}));
        ASSERT_EQ(runMorvidex(dir.path(), {"--indexed", "--frames=8x6", "pic.lbm"}).status, 0);
        // The 16 pixel row is two frames of 8, so the expected order is all rows of the left half
        // and then all rows of the right half.
        std::vector<unsigned> cells;
        for (const size_t left : {0u, 8u}) {
            for (size_t y = 0; y < art.height; ++y) {
                for (size_t x = left; x < left + 8; ++x) {
                    cells.push_back(art.indices[y * art.width + x]);
                }
            }
        }
        std::string include = readFile(dir / "pic.inc");
        // Drops the palette block, whose rows are " db " lines too and would be taken for pixels.
        include.erase(0, include.find("pic_0 dw"));
        // Each frame has lines of its own between the pixel rows, so only the " db " lines are
        // gathered, with their line ends. The size comment put in front of them below is what
        // rowNumbers looks for as its start.
        std::string rows;
        for (size_t at = include.find(" db "); at != std::string::npos;
             at = include.find(" db ", at + 1)) {
            rows += include.substr(at, include.find("\r\n", at) + 2 - at);
        }
        EXPECT_EQ(rowNumbers("x ; x,y size of icon\r\n" + rows), cells);
        // For these options only success is checked, not the output. They go in after --indexed,
        // ahead of the output name.
        for (const std::vector<std::string>& options :
             std::vector<std::vector<std::string>>{{"--tiles=4x3"},
                                                   {"--sprite=runs"},
                                                   {"--sprite=compiled"},
                                                   {"--planar"},
                                                   {"--format=c"},
                                                   {"--format=bin"},
                                                   {"--pack=zx0"},
                                                   {"--write-palette=pic.pal"}}) {
            std::vector<std::string> arguments = {"--indexed", "-o", "out", "pic.lbm"};
            arguments.insert(arguments.begin() + 1, options.begin(), options.end());
            const RunResult run = runMorvidex(dir.path(), arguments);
            EXPECT_EQ(run.status, 0) << ::testing::PrintToString(options) << run.out << run.err;
        }
    }
    // An indexed PNG and a colour-mapped TGA (raw and run-length) keep their indices too.
    std::vector<unsigned> painted(art.indices.begin(), art.indices.end());
    // Colour type 3 with 8 bits is PNG's palette form.
    PngFile png{art.width, art.height, 3, 8};
    // Colour-mapped, image type 1: a map of 10 entries of 24 bits from entry 0, then 8-bit indices
    // with the top row first. Type 9 is the run-length form of the same.
    TgaFile tga{0, 1, 1, 0, 10, 24, art.width, art.height, 8, 0x20, ""};
    TgaFile rle = tga;
    rle.imageType = 9;
    for (size_t k = 0; k < 10; ++k) {
        png.palette.push_back(art.cmap[k]);
        // TGA stores a map entry as blue, green, red.
        tga.body += {static_cast<char>(art.cmap[k]), static_cast<char>(art.cmap[k] >> 8),
                     static_cast<char>(art.cmap[k] >> 16)};
    }
    // Copied here, between the map and the pixels: both files share the map, but their pixel data
    // differs.
    rle.body = tga.body;
    for (const uint8_t index : art.indices) {
        png.rows += static_cast<char>(index);
        tga.body += static_cast<char>(index);
        // A run packet is 0x80 plus the count less 1, so 0x80 repeats the index once.
        rle.body += {static_cast<char>(0x80), static_cast<char>(index)};  // runs of one
    }
    for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
             {"pic.png", png.bytes()}, {"pic.tga", tga.bytes()}, {"rle.tga", rle.bytes()}}) {
        ScratchDir dir;
        writeFile(dir / name, bytes);
        // The output is named because rle.tga would not write pic.inc by itself.
        const RunResult run = runMorvidex(dir.path(), {"--indexed", "-o", "pic.inc", name});
        ASSERT_EQ(run.status, 0) << name << ": " << run.out << run.err;
        EXPECT_EQ(rowNumbers(readFile(dir / "pic.inc")), painted) << name;
    }
    // A picture of its colours alone is refused, naming the option.
    ScratchDir dir;
    writeFile(dir / "true.tga", tga24(2, 1, 0x20, {0x102030, 0x405060}));
    // The refusal is a status 1, the one for input that cannot be used, with the reason on
    // standard output.
    const RunResult refused = runMorvidex(dir.path(), {"--indexed", "true.tga"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out,
              "option '--indexed': true.tga is not an indexed picture: it is not a colour-mapped "
              "TGA image")
        << refused.err;
    // Pictures painted with one palette share it; one whose palette differs is refused,
    // naming the first entry that does.
    Art other = art;
    // Entries 0 to 5 stay the same, so 6 is the first difference, and the message counts entries
    // from 0.
    other.cmap[6] = 0x102030;
    writeFile(dir / "a.lbm", lbmFile(art, {"PBM", true, 8, true}));
    // The second file is an ILBM of 4 planes and the first a PBM: the palettes must agree, the
    // storage need not.
    writeFile(dir / "b.lbm", lbmFile(art, {"ILBM", false, 4, true}));
    writeFile(dir / "c.lbm", lbmFile(other, {"PBM", true, 8, true}));
    EXPECT_EQ(runMorvidex(dir.path(), {"--indexed", "a.lbm", "b.lbm"}).status, 0);
    const RunResult differ = runMorvidex(dir.path(), {"--indexed", "a.lbm", "c.lbm"});
    EXPECT_EQ(differ.status, 1);
    EXPECT_EQ(differ.out, "c.lbm: Its palette differs from that of a.lbm at entry 6\n")
        << differ.err;
}

// A picture's colour-cycling ranges become equates and a table; examples/cycle.asm rotates
// them in the DAC in DOSBox, tick by tick, as the table says: a forward range of 33 ms
// steps, a reverse one of 100 ms painted in one colour twice, one given by --cycle; an
// inactive range of the file is left out.
TEST(Lbm, CyclingRangesRotateInTheDacAsTheTableSays) {
    // A missing dosbox fails the test instead of skipping it.
    ASSERT_EQ(std::system("command -v dosbox >/dev/null 2>&1"), 0) << "dosbox is needed";
    Art art = artOf(16, 4, 16);
    for (size_t k = 0; k < 16; ++k) {
        // Red is k * 16, which is 4 * k in the 6-bit DAC, so entries stay distinct after the shift
        // and a wrong rotation shows.
        art.cmap[k] = static_cast<uint32_t>((k * 16) << 16 | (255 - k * 12) << 8 | (k * 7));
    }
    art.cmap[9] = art.cmap[10];  // painted twice for the reverse range
    // Flag 1 marks a range active and 2 reversed, so 3 is both and 0 is an inactive range.
    auto crng = [](uint16_t rate, uint16_t flags, uint8_t first, uint8_t last) {
        std::string c;
        big16(c, 0);
        big16(c, rate);
        big16(c, flags);
        c += {static_cast<char>(first), static_cast<char>(last)};
        return chunk("CRNG", c);
    };
    ScratchDir dir;
    writeFile(dir / "pic.lbm",
              lbmFile(art, {"PBM", true, 8, true},
                      crng(8192, 1, 2, 5) + crng(2731, 3, 8, 11) + crng(4096, 0, 12, 14)));
    // The range given by --cycle comes after the file's active ones and becomes number 2; the
    // file's third range, with flags 0, takes no number.
    const RunResult run =
        runMorvidex(dir.path(), {"--indexed", "--equates", "--cycle=12-15:250:reverse", "pic.lbm"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::string include = readFile(dir / "pic.inc");
    // A step lasts 1000 * 16384 / (60 * rate) ms, rounded: rate 8192 gives 33.3, so 33, and 2731
    // gives 99.99, so 100. The table is the count of ranges, then first, last, ms and reverse for
    // each.
    for (const std::string line :
         {"pic_cycles equ 3", "pic_cycle0_first equ 2", "pic_cycle0_last equ 5",
          "pic_cycle0_rate equ 8192", "pic_cycle0_ms equ 33", "pic_cycle0_reverse equ 0",
          "pic_cycle1_first equ 8", "pic_cycle1_ms equ 100", "pic_cycle1_reverse equ 1",
          "pic_cycle2_first equ 12", "pic_cycle2_last equ 15", "pic_cycle2_rate equ 1092",
          "pic_cycle2_ms equ 250", "pic_cycle2_reverse equ 1",
          "pic_cycle_table dw 3,2,5,33,0,8,11,100,1,12,15,250,1"}) {
        // The line end is part of the search, so a value must match whole: "equ 3" does not match
        // "equ 33".
        EXPECT_NE(include.find(line + "\r\n"), std::string::npos) << line << include;
    }
    // The C header and the raw bytes hold the same: defines, and the table's words at the end.
    ASSERT_EQ(runMorvidex(dir.path(), {"--indexed", "--format=c", "--cycle=12-15:250:reverse", "-o",
                                       "pic.h", "pic.lbm"})
                  .status,
              0);
    EXPECT_NE(readFile(dir / "pic.h").find("#define pic_CYCLE1_MS 100\n"), std::string::npos);
    ASSERT_EQ(runMorvidex(dir.path(), {"--indexed", "--format=bin", "--cycle=12-15:250:reverse",
                                       "-o", "pic.bin", "pic.lbm"})
                  .status,
              0);
    // The table's 13 words as 26 little-endian bytes.
    std::string words;
    for (const unsigned w : {3u, 2u, 5u, 33u, 0u, 8u, 11u, 100u, 1u, 12u, 15u, 250u, 1u}) {
        words += {static_cast<char>(w & 0xFF), static_cast<char>(w >> 8)};
    }
    const std::string bin = readFile(dir / "pic.bin");
    EXPECT_EQ(bin.substr(bin.size() - words.size()), words);
    // In turn: a range of a single entry, one that runs backwards, one past entry 255, a time of
    // zero, a time too large for a 16-bit word, an unknown word after the time, and no numbers. A
    // bad option ends with status 2, not the 1 of a refused picture.
    for (const std::string bad :
         {"5-5", "9-2", "1-300", "1-3:0", "1-3:70000", "1-3:10:back", "a-b"}) {
        const RunResult refused = runMorvidex(dir.path(), {"--cycle=" + bad, "pic.lbm"});
        EXPECT_EQ(refused.status, 2) << bad;
        EXPECT_NE(refused.err.find("option '--cycle': '" + bad + "' is not FIRST-LAST"),
                  std::string::npos)
            << refused.err;
    }
    fs::copy_file(sourceDir() / "examples" / "cycle.asm", dir / "cycle.asm");
    for (const auto& [assembler, bytes] : assembledEveryWay(dir.path(), "cycle.asm")) {
        EXPECT_FALSE(bytes.empty()) << assembler;
    }
    // At 55 ms a tick, 1 tick steps only the 33 ms range, once. Seven ticks are 385 ms, or 11, 3
    // and 1 steps; 40 are 2200 ms, or 66, 22 and 8, so the ranges wrap round many times.
    for (const int ticks : {1, 7, 40}) {
        const std::string assemble = "cd '" + dir.path().string() +
                                     "' && nasm -f bin -DTICKS=" + std::to_string(ticks) + " '" +
                                     (sourceDir() / "tests" / "asm" / "cycle_ticks.asm").string() +
                                     "' -o CYCLE.COM 2>nasm.log";
        ASSERT_EQ(std::system(assemble.c_str()), 0) << readFile(dir / "nasm.log");
        std::string failure;
        ASSERT_TRUE(runDosbox(dir.path(), {"CYCLE.COM"}, failure)) << failure;
        const std::string dac = readFile(dir / "DAC.BIN");
        // 256 entries of three bytes each.
        ASSERT_EQ(dac.size(), 768u);
        // The DAC as the table says: each range's clock gains 55 ms a tick and steps each time
        // it passes the range's milliseconds.
        std::vector<uint32_t> expected(art.cmap.begin(), art.cmap.end());
        struct Range {
            size_t first, last, ms;
            bool reverse;
        };
        // The same ranges as in the table checked above; a change to the file's ranges or to
        // --cycle must be made here too.
        for (const Range& r :
             {Range{2, 5, 33, false}, Range{8, 11, 100, true}, Range{12, 15, 250, true}}) {
            size_t clock = 0;
            for (int t = 0; t < ticks; ++t) {
                // What is left after a step carries over. For 33 ms, tick 1 steps once and leaves
                // 22; tick 2 makes 77, steps twice and leaves 11.
                for (clock += 55; clock >= r.ms; clock -= r.ms) {
                    const auto begin = expected.begin() + static_cast<ptrdiff_t>(r.first);
                    const auto end = expected.begin() + static_cast<ptrdiff_t>(r.last + 1);
                    // A forward step moves each colour up one entry and the last to the front, so
                    // a b c d becomes d a b c. A reverse step gives b c d a.
                    if (r.reverse) {
                        std::rotate(begin, begin + 1, end);
                    } else {
                        std::rotate(begin, end - 1, end);
                    }
                }
            }
        }
        for (size_t k = 0; k < 16; ++k) {
            const uint32_t c = expected[k];
            // The DAC keeps 6 bits of a channel, so the file's 8-bit values lose their low two.
            EXPECT_EQ(static_cast<uint8_t>(dac[3 * k]), (c >> 16 & 0xFF) >> 2)
                << ticks << " ticks, entry " << k;
            EXPECT_EQ(static_cast<uint8_t>(dac[3 * k + 1]), (c >> 8 & 0xFF) >> 2)
                << ticks << " ticks, entry " << k;
            EXPECT_EQ(static_cast<uint8_t>(dac[3 * k + 2]), (c & 0xFF) >> 2)
                << ticks << " ticks, entry " << k;
        }
    }
}

}  // namespace
}  // namespace morvidex::test
