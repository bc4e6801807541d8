// Palettes: every file format read (good and damaged files made here), every written format
// read back to the same DAC, and the palette modes run through the binary: exact and nearest
// matching, the colour-map order kept, one palette shared by several images, transparency
// by alpha and by key with a chosen number, --no-palette; the includes assembled by nasm.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "palette/palette_file.h"
#include "palette/palette_numbers.h"
#include "tests/reference_picture.h"
#include "tests/test_support.h"

namespace morvidex::test {
namespace {

// Unpacks 0xRRGGBB numbers into DAC entries, highest byte first. The bytes are taken as 6-bit
// values already and are not scaled, so 0x01020F becomes {1, 2, 15}; callers keep every channel at
// or below 0x3F.
std::vector<Rgb6> entriesOf(const std::vector<uint32_t>& rgb6) {
    std::vector<Rgb6> entries;
    for (uint32_t v : rgb6) {
        entries.push_back(
            {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
    }
    return entries;
}

TEST(Palette, EveryFormatIsRead) {
    // The expected DAC values are the 8-bit channels below with their two low bits dropped: 252
    // and 255 both give 63, 7 gives 1, 11 gives 2 and 62 gives 15. Rounding to the nearest would
    // turn 7 into 2, so this list also pins the truncation.
    const std::vector<Rgb6> three = entriesOf({0x3F0000, 0x003F00, 0x01020F});
    TgaFile mapped;  // a colour map of three 24-bit entries, from index 7
    mapped.colourMapType = 1;
    mapped.imageType = 1;
    mapped.mapFirstIndex = 7;
    mapped.mapLength = 3;
    mapped.mapEntryBits = 24;
    mapped.width = 1;
    mapped.height = 1;
    mapped.pixelBits = 8;
    // Map entries are stored blue, green, red, so 3E 0B 07 is the colour 7,11,62. The tenth byte
    // is the single pixel, number 7, which is the map's first entry. The length is given because
    // the literal holds zero bytes that would otherwise end it early.
    mapped.body = std::string("\x00\x00\xFC\x00\xFF\x00\x3E\x0B\x07\x07", 10);
    // Colour type 3 at 8 bits is PNG's indexed form; the one zero byte is the pixel, pointing at
    // the first of the three palette colours.
    PngFile indexed{1, 1, 3, 8, false, std::string(1, '\0'), {0xFC0000, 0x00FF00, 0x070B3E}};
    struct Case {
        const char* name;
        std::string file;
        std::string bytes;
    };
    // A Photoshop palette of 256 entries with the three test colours in front and black after
    // them. In the case below, the four bytes appended to it begin with the count 3, high byte
    // first, which has to cut the result to three entries; that file's name has no extension to
    // tell the format by.
    std::string act(768, '\0');
    act.replace(0, 9, "\xFC\x00\x00\x00\xFF\x00\x07\x0B\x3E", 9);
    const std::vector<Case> cases = {
        {"raw VGA", "game.pal", std::string("\x3F\0\0\0\x3F\0\x01\x02\x0F", 9)},
        {"JASC-PAL", "game.pal", "JASC-PAL\r\n0100\r\n3\r\n252 0 0\r\n0 255 0\r\n7 11 62\r\n"},
        {"GIMP", "game.gpl",
         "GIMP Palette\nName: game\nColumns: 4\n# a comment\n252 0 0 red\n  0 255   0\tgreen\n"
         "7 11 62 blue\n"},
        {"include block", "game.inc",
         "; a palette\r\n\r\ngamepalette db 03fh,000h,000h ; 0\r\n db 000h,03fh,000h ; 1\r\n"
         " db 001h,002h,00fh ; 2\r\n"},
        {"colour-mapped TGA", "sprite.tga", mapped.bytes()},
        {"indexed PNG", "sprite.png", indexed.bytes()},
        {"Photoshop .act, 772 bytes", "game", act + std::string("\x00\x03\xFF\xFF", 4)},
    };
    // One expected list serves every format, so the entries come back in file order and without
    // padding: the TGA map that starts at index 7 still yields three entries, not ten.
    for (const Case& c : cases) {
        const PaletteRead read = readPaletteFile(asBytes(c.bytes), c.file);
        ASSERT_TRUE(read) << c.name << ": " << read.failure().message;
        EXPECT_EQ(read->entries, three) << c.name;
    }
    // Without the trailing count the same 768 bytes are a full palette, so the black entries after
    // the third stay in.
    const PaletteRead full = readPaletteFile(asBytes(act), "game.act");
    ASSERT_TRUE(full) << full.failure().message;
    EXPECT_EQ(full->entries.size(), 256u);
}

TEST(Palette, DamagedFilesNameTheirFault) {
    struct Case {
        const char* name;
        std::string file;
        std::string bytes;
        std::string fault;
    };
    const std::vector<Case> cases = {
        {"raw VGA, a byte above 63", "game.pal", std::string("\x3F\0\0\0\x40\0", 6),
         "byte 4 is 64, above the 63 of a 6-bit DAC value"},
        {"raw VGA, empty", "game.pal", "",
         "a raw VGA palette holds 3 to 768 bytes, three to an entry; this has 0"},
        {"not a palette", "game.pal", "hello",
         "not a palette this tool reads (raw VGA, JASC-PAL, GIMP, Photoshop .act, an include's"
         " palette block, a colour-mapped TGA or an indexed PNG)"},
        {"JASC-PAL, short", "game.pal", "JASC-PAL\r\n0100\r\n3\r\n252 0 0\r\n",
         "it announces 3 colours and holds 1"},
        {"JASC-PAL, a value above 255", "game.pal", "JASC-PAL\r\n0100\r\n1\r\n256 0 0\r\n",
         "line 4: not three values of 0 to 255"},
        {"GIMP, a bad line", "game.gpl", "GIMP Palette\n1 2\n",
         "line 2: not three values of 0 to 255"},
        {"TGA without a map", "sprite.tga", tga24(1, 1, 0, {1}),
         "it is not a colour-mapped TGA image"},
        {"PNG of RGB", "sprite.png", PngFile{1, 1, 2, 8, false, std::string(3, '\0')}.bytes(),
         "it is not an indexed PNG with a palette"},
        {".act of the wrong size", "game.act", std::string(700, '\0'),
         "a Photoshop .act palette holds 768 or 772 bytes; this has 700"},
        {"JASC-PAL, a negative value", "game.pal", "JASC-PAL\r\n0100\r\n1\r\n-4294967041 0 0\r\n",
         "line 4: not three values of 0 to 255"},
        {"JASC-PAL, a fraction", "game.pal", "JASC-PAL\r\n0100\r\n1\r\n3.5 0 0\r\n",
         "line 4: not three values of 0 to 255"},
        {"JASC-PAL, a count with a letter", "game.pal", "JASC-PAL\r\n0100\r\n1x\r\n1 2 3\r\n",
         "line 3: the count is not 1 to 256"},
        {"GIMP, a value run into a sign", "game.gpl", "GIMP Palette\n12#x 0 0\n",
         "line 2: not three values of 0 to 255"},
        {"include, a sign in a channel", "game.inc", "p db 0+1h,000h,000h ; 0\r\n",
         "line 1: not a colour line 0RRh,0GGh,0BBh"},
        {"include, cut inside a channel", "game.inc", "p db 03fh,03fh,03",
         "line 1: not a colour line 0RRh,0GGh,0BBh"},
        {"GIMP, 257 colours", "game.gpl",
         "GIMP Palette\n" +
             [] {
                 // Builds 257 valid colours, one past the limit, followed by a million empty
                 // lines; the fault reported must still be the number of colours. The lambda is
                 // called on the spot, so the case holds the finished text.
                 std::string lines;
                 for (int i = 0; i < 257; ++i) {
                     lines += "1 2 3\n";
                 }
                 return lines + std::string(1000000, '\n');
             }(),
         "it holds more than 256 colours"},
    };
    for (const Case& c : cases) {
        // The whole message is compared, so a change of wording in the reader has to be made in
        // this table too. ASSERT_FALSE stops the test before failure() is asked of a read that
        // succeeded.
        const PaletteRead read = readPaletteFile(asBytes(c.bytes), c.file);
        ASSERT_FALSE(read) << c.name;
        EXPECT_EQ(read.failure().message, c.fault) << c.name;
    }
}

// A palette file cut short anywhere is refused, or gives the entries of its whole lines: never
// a wrong last value.
TEST(Palette, EveryPrefixIsRefusedOrRightSoFar) {
    // Forty entries whose channels all stay within 0 to 63: red climbs from 20 to 59, green falls
    // from 63 to 24 and blue steps by 3 modulo 64. Neighbours differ in every channel, so a
    // shifted, repeated or shortened value shows up in the comparison.
    Palette dac;
    for (uint32_t i = 0; i < 40; ++i) {
        dac.entries.push_back({static_cast<uint8_t>(i + 20), static_cast<uint8_t>(63 - i),
                               static_cast<uint8_t>(i * 3 % 64)});
    }
    for (const char* name : {"game.pal", "game.gpl", "game.inc"}) {
        // A .pal name may stand for raw VGA or for JASC-PAL, so the text form is asked for by its
        // own name here; the other two take theirs from the extension. What is cut below is
        // therefore text in each case.
        const PaletteFormat format = std::string_view(name).ends_with(".pal")
                                         ? *paletteFormatNamed("jasc")
                                         : paletteFormatForName(name);
        const std::string bytes = formatPaletteFile(dac, format, "game");
        // Cuts at every length from 0 to one byte short of the whole file; the complete file is
        // left to the round-trip test below. A refusal is a good outcome at any length, so the
        // loop just moves on.
        for (size_t length = 0; length < bytes.size(); ++length) {
            const PaletteRead read = readPaletteFile(asBytes(bytes.substr(0, length)), name);
            if (!read) {
                continue;
            }
            // The size has to be asserted before the comparison: std::equal with three iterators
            // walks dac.entries for as many entries as were read, and a longer result would run it
            // past the end.
            ASSERT_LE(read->entries.size(), dac.entries.size()) << name << " cut at " << length;
            EXPECT_TRUE(std::equal(read->entries.begin(), read->entries.end(), dac.entries.begin()))
                << name << " cut at " << length;
        }
    }
}

TEST(Palette, EveryWrittenFormatReadsBackToTheSameDac) {
    // A full palette of 256 entries, with each channel going through all 64 DAC values. Entry 65
    // is {1, 7, 62}: 65 * 7 is 455, which leaves 7 modulo 64. The pattern repeats after 64
    // entries, so every colour occurs four times and a format or reader that merged duplicates
    // would fail.
    Palette dac;
    for (uint32_t i = 0; i < 256; ++i) {
        dac.entries.push_back({static_cast<uint8_t>(i % 64), static_cast<uint8_t>(i * 7 % 64),
                               static_cast<uint8_t>(63 - i % 64)});
    }
    // The writer's format and the reader's hint come from the same file name, so this also checks
    // that the two agree on what each extension means.
    for (const char* name : {"game.pal", "game.gpl", "game.act", "game.inc", "game.asm"}) {
        const PaletteFormat format = paletteFormatForName(name);
        const std::string bytes = formatPaletteFile(dac, format, "game");
        const PaletteRead read = readPaletteFile(asBytes(bytes), name);
        ASSERT_TRUE(read) << name << ": " << read.failure().message;
        EXPECT_EQ(read->entries, dac.entries) << name;
    }
    // The loop above covers one format for the .pal name. JASC-PAL is written by request and read
    // back under that same name, so the reader has to tell the two forms apart by their contents.
    const std::string jasc = formatPaletteFile(dac, *paletteFormatNamed("jasc"), "game");
    const PaletteRead read = readPaletteFile(asBytes(jasc), "game.pal");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->entries, dac.entries);
}

// A 4x2 sprite stored top-down: red, green, black, a near-red; then a magenta key, blue, and
// two pixels that a 32-bit file makes transparent.
struct Sprite {
    std::string tga;
    std::vector<uint32_t> rgb;
};
// Builds the eight-pixel sprite that most of the runs below use. Descriptor 0x28 combines the
// top-down bit, 0x20, with 8 alpha bits. Each pixel is stored blue, green, red, alpha, and the
// last two, numbers 6 and 7, get alpha 0 while the others get 255.
Sprite sprite() {
    const std::vector<uint32_t> rgb = {0xFC0000, 0x00FC00, 0x000000, 0xF80404,
                                       0xFF00FF, 0x0000FC, 0x123456, 0x123456};
    TgaFile file;
    file.width = 4;
    file.height = 2;
    file.pixelBits = 32;
    file.descriptor = 0x28;
    for (size_t i = 0; i < rgb.size(); ++i) {
        file.body +=
            std::string{static_cast<char>(rgb[i]), static_cast<char>(rgb[i] >> 8),
                        static_cast<char>(rgb[i] >> 16), static_cast<char>(i >= 6 ? 0 : 255)};
    }
    return {file.bytes(), rgb};
}

// 6-bit black, red, green, blue, white, magenta.
const std::string kGamePalette("\0\0\0\x3F\0\0\0\x3F\0\0\0\x3F\x3F\x3F\x3F\x3F\0\x3F", 18);

// Puts the sprite and the game palette into dir, runs the program there and fills run with its
// result. The return value is ship.inc as it stands afterwards: when the run is refused, that is
// whatever was in the directory before, which the last part of the next test relies on.
std::string runPaletteMode(ScratchDir& dir, const std::vector<std::string>& arguments,
                           RunResult& run) {
    writeFile(dir / "ship.tga", sprite().tga);
    writeFile(dir / "game.pal", kGamePalette);
    run = runMorvidex(dir.path(), arguments);
    return readFile(dir / "ship.inc");
}

// Black at entry 0 beside transparent pixels written 0.
const std::string kBlackAtZero =
    "morvidex: warning: opaque pixels of the palette's colour 000h,000h,000h and transparent"
    " pixels are both written 0, so a game that skips 0 loses that colour too;"
    " --transparent-index=N moves the transparent number, or a second entry of that colour in the"
    " palette takes its pixels\n";

TEST(Palette, PixelsAreNumberedByTheGivenPalette) {
    // The palette block for numbers from 0. It lists all six entries of game.pal, including white,
    // which no pixel of the sprite uses, because a given palette is written whole and in its own
    // order.
    const std::string block =
        "shippalette db 000h,000h,000h ; 0\r\n db 03fh,000h,000h ; 1\r\n"
        " db 000h,03fh,000h ; 2\r\n db 000h,000h,03fh ; 3\r\n db 03fh,03fh,03fh ; 4\r\n"
        " db 03fh,000h,03fh ; 5\r\n\r\n";
    const std::string size = "ship dw 4,2 ; x,y size of icon\r\n";
    struct Case {
        std::vector<std::string> arguments;
        std::string include;
        std::string err;
    };
    // The near-red 248,4,4 is 62,1,1 in 6 bits, at squared distance 1+1+1 = 3 from red, entry 1.
    // It joins red, which leaves five colours: red, green, black, magenta and blue. With magenta
    // as the key there are four, and -a10 moves red from 1 to 11 while transparent pixels stay at
    // 9. Black is then 10, apart from the transparent number, so the warning about black at zero
    // goes away.
    const std::vector<Case> cases = {
        {{"--palette=game.pal", "--nearest", "ship.tga"},
         "; number of colours detected: 5\r\n\r\n" + block + size +
             " db 1,2,0,1\r\n db 5,3,0,0\r\n",
         "morvidex: warning: 1 pixel(s) have colours not in the palette game.pal and take the"
         " nearest entry; the worst is 3 away (squared distance of the 6-bit values)\n" +
             kBlackAtZero},
        {{"--palette=game.pal", "--nearest", "--transparent=ff00ff", "--transparent-index=9",
          "-a10", "ship.tga"},
         "; number of colours detected: 4\r\n\r\n" +
             std::string("shippalette db 000h,000h,000h ; 10\r\n db 03fh,000h,000h ; 11\r\n"
                         " db 000h,03fh,000h ; 12\r\n db 000h,000h,03fh ; 13\r\n"
                         " db 03fh,03fh,03fh ; 14\r\n db 03fh,000h,03fh ; 15\r\n\r\n") +
             size + " db 11,12,10,11\r\n db 9,13,9,9\r\n",
         "morvidex: warning: 1 pixel(s) have colours not in the palette game.pal and take the"
         " nearest entry; the worst is 3 away (squared distance of the 6-bit values)\n"},
        {{"--palette=game.pal", "--nearest", "--no-palette", "ship.tga"},
         "; number of colours detected: 5\r\n\r\n" + size + " db 1,2,0,1\r\n db 5,3,0,0\r\n",
         "morvidex: warning: 1 pixel(s) have colours not in the palette game.pal and take the"
         " nearest entry; the worst is 3 away (squared distance of the 6-bit values)\n" +
             kBlackAtZero},
    };
    for (const Case& c : cases) {
        // Each case gets a directory of its own, so the include that is read cannot be left over
        // from the case before.
        ScratchDir dir;
        RunResult run;
        const std::string include = runPaletteMode(dir, c.arguments, run);
        const std::string context = ::testing::PrintToString(c.arguments);
        EXPECT_EQ(run.status, 0) << context << run.out;
        EXPECT_TRUE(sameBytes(c.include, include)) << context;
        EXPECT_TRUE(sameBytes(c.err, run.err)) << context;
    }
    ScratchDir dir;
    RunResult run;
    // Without --nearest the near-red pixel is an error. The include written beforehand must
    // survive it unchanged, and the message gives the colour in the file's 8-bit values, not the
    // 6-bit ones.
    writeFile(dir / "ship.inc", "the earlier include\r\n");
    EXPECT_EQ(runPaletteMode(dir, {"--palette=game.pal", "ship.tga"}, run),
              "the earlier include\r\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "colour 248,4,4 at x 3, y 0 of ship.tga is not in the palette game.pal");
}

// Large enough to be checked on several threads: the first missing pixel in output order is
// named, whichever thread meets it.
TEST(Palette, ALargeImageNamesItsFirstMissingPixel) {
    // A red picture with three odd pixels. The rows are stored bottom-up, so stored row 600
    // becomes output row 767 - 600 = 167 and stored row 100 becomes 667. The blue pixel that comes
    // first in the file is thus the later one in the output, and a search in file order would name
    // the wrong one.
    std::vector<uint32_t> rgb(1024 * 768, 0xFC0000);
    rgb[700 * 1024 + 5] = 0x00FC00;  // green, in the palette
    rgb[600 * 1024 + 9] = 0x0000FC;  // blue, not; stored bottom-up: output row 167
    rgb[100 * 1024 + 3] = 0x0000FC;  // output row 667
    ScratchDir dir;
    writeFile(dir / "big.tga", tga24(1024, 768, 0, rgb));
    writeFile(dir / "rg.pal", std::string("\0\0\0\x3F\0\0\0\x3F\0", 9));
    const RunResult run = runMorvidex(dir.path(), {"--palette=rg.pal", "big.tga"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "colour 0,0,252 at x 9, y 167 of big.tga is not in the palette rg.pal");
    // Blue added as a fourth entry makes the same picture pass. The include reports three colours,
    // not four: black is in the palette, but no pixel has it.
    writeFile(dir / "rgb.pal", std::string("\0\0\0\x3F\0\0\0\x3F\0\0\0\x3F", 12));
    const RunResult complete = runMorvidex(dir.path(), {"--palette=rgb.pal", "big.tga"});
    EXPECT_EQ(complete.status, 0) << complete.out;
    EXPECT_TRUE(readFile(dir / "big.inc").starts_with("; number of colours detected: 3\r\n"));
}

TEST(Palette, TheArtistsMapOrderIsKept) {
    TgaFile mapped;
    mapped.colourMapType = 1;
    mapped.imageType = 1;
    mapped.mapLength = 4;
    mapped.mapEntryBits = 24;
    mapped.width = 4;
    mapped.height = 1;
    mapped.pixelBits = 8;
    mapped.descriptor = 0x20;
    // Four map entries stored blue, green, red (white, red, black, blue), then the pixels 3, 2, 1,
    // 0. The order is not a sorted one, so the expected numbers come out only if the map's own
    // order is kept when the file serves as palette and picture at once.
    mapped.body =
        std::string("\xFF\xFF\xFF\x00\x00\xFF\x00\x00\x00\xFF\x00\x00\x03\x02\x01\x00", 16);
    ScratchDir dir;
    writeFile(dir / "sprite.tga", mapped.bytes());
    const RunResult run = runMorvidex(dir.path(), {"--palette=sprite.tga", "sprite.tga"});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(
        sameBytes("; number of colours detected: 4\r\n\r\n"
                  "spritepalette db 03fh,03fh,03fh ; 0\r\n db 03fh,000h,000h ; 1\r\n"
                  " db 000h,000h,000h ; 2\r\n db 000h,000h,03fh ; 3\r\n\r\n"
                  "sprite dw 4,1 ; x,y size of icon\r\n db 3,2,1,0\r\n",
                  readFile(dir / "sprite.inc")));
    // A map from index 250 keeps its numbers, 250 to 253; past 255 it cannot be a palette.
    mapped.mapFirstIndex = 250;
    // The pixels start at byte 12, after four map entries of three bytes. They are rewritten as
    // 253, 252, 251, 250 because pixel values in a TGA file count from the map's first index.
    mapped.body.replace(12, 4, "\xFD\xFC\xFB\xFA");
    writeFile(dir / "sprite.tga", mapped.bytes());
    const RunResult from250 = runMorvidex(dir.path(), {"--palette=sprite.tga", "sprite.tga"});
    EXPECT_EQ(from250.status, 0) << from250.out;
    EXPECT_TRUE(
        sameBytes("; number of colours detected: 4\r\n\r\n"
                  "spritepalette db 03fh,03fh,03fh ; 250\r\n db 03fh,000h,000h ; 251\r\n"
                  " db 000h,000h,000h ; 252\r\n db 000h,000h,03fh ; 253\r\n\r\n"
                  "sprite dw 4,1 ; x,y size of icon\r\n db 253,252,251,250\r\n",
                  readFile(dir / "sprite.inc")));
    // Four entries from 253 would end at 256, one past the last number a byte can hold. The file
    // gets a new name so that sprite.tga, the picture of this run, stays as the run before
    // accepted it.
    mapped.mapFirstIndex = 253;
    mapped.body.replace(12, 4, "\x00\x01\x02\x03");
    writeFile(dir / "late.tga", mapped.bytes());
    const RunResult late = runMorvidex(dir.path(), {"--palette=late.tga", "sprite.tga"});
    EXPECT_EQ(late.status, 1);
    EXPECT_EQ(late.out,
              "The palette late.tga cannot be used: its colour map runs from index 253 past 255");
}

TEST(Palette, SeveralImagesShareOnePalette) {
    ScratchDir dir;
    writeFile(dir / "ship.tga", sprite().tga);
    writeFile(dir / "rock.tga", tga24(2, 1, 0x20, {0x808080, 0xFC0000}));
    writeFile(dir / "star.tga", tga24(1, 1, 0, {0xFFFF00}));
    const RunResult run = runMorvidex(
        dir.path(), {"--shared-palette", "--transparent-index=3", "--write-palette=game.pal",
                     "--label=x", "ship.tga", "rock.tga", "star.tga"});
    // --label takes one input: refused before anything is read.
    EXPECT_EQ(run.status, 2);
    // The same run without --label. The colours of the three pictures are pooled, so red, found in
    // both ship and rock, has one number. No colour is merged with a near one: the near-red
    // 03eh,001h,001h keeps an entry beside pure red. Entry 3 is written black, and the sprite's
    // two transparent pixels use it.
    const RunResult shared =
        runMorvidex(dir.path(), {"--shared-palette", "--transparent-index=3",
                                 "--write-palette=game.pal", "ship.tga", "rock.tga", "star.tga"});
    ASSERT_EQ(shared.status, 0) << shared.out << shared.err;
    // Black first (0), then the colours sorted from 1, number 3 kept for transparent pixels.
    const std::string block =
        "palette db 000h,000h,000h ; 0\r\n db 000h,000h,03fh ; 1\r\n"
        " db 000h,03fh,000h ; 2\r\n db 000h,000h,000h ; 3\r\n db 020h,020h,020h ; 4\r\n"
        " db 03eh,001h,001h ; 5\r\n db 03fh,000h,000h ; 6\r\n db 03fh,000h,03fh ; 7\r\n"
        " db 03fh,03fh,000h ; 8\r\n\r\n";
    // The block is the same in the three includes apart from the label in front of it, as in
    // shippalette and rockpalette, so each picture can be drawn with any one of them.
    for (const char* name : {"ship", "rock", "star"}) {
        const std::string include = readFile(dir / (std::string(name) + ".inc"));
        EXPECT_NE(include.find(std::string(name) + block), std::string::npos) << name << include;
    }
    EXPECT_TRUE(readFile(dir / "ship.inc").ends_with(" db 6,2,0,5\r\n db 7,1,3,3\r\n"));
    EXPECT_TRUE(readFile(dir / "rock.inc").ends_with(" db 4,6\r\n"));
    const std::string dac = readFile(dir / "game.pal");
    // The palette written as game.pal is a raw DAC image of 256 entries, three bytes each. The
    // first 27 bytes are the nine entries of the block above, with the kept number 3 as black.
    ASSERT_EQ(dac.size(), 768u);
    EXPECT_EQ(dac.substr(0, 27), std::string("\0\0\0\0\0\x3F\0\x3F\0\0\0\0\x20\x20\x20\x3E\x01\x01"
                                             "\x3F\0\0\x3F\0\x3F\x3F\x3F\0",
                                             27));

    // One refused input refuses the whole run.
    writeFile(dir / "bad.tga", "not an image");
    // Removes the include of the successful run; otherwise its presence would say nothing about
    // the refused one. The good picture is named first, so nothing may be written until every
    // input has been read.
    fs::remove(dir / "ship.inc");
    const RunResult refused = runMorvidex(dir.path(), {"--shared-palette", "ship.tga", "bad.tga"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "bad.tga: Input file is not a supported TGA image!\n");
    EXPECT_FALSE(fs::exists(dir / "ship.inc"));
}

TEST(Palette, TooManySharedColoursIsAnError) {
    ScratchDir dir;
    std::vector<uint32_t> many;
    // The number's bits above the sixth go to green and its low six to blue, each shifted into the
    // top of its byte so that the 6-bit conversion keeps them apart: 300 becomes 0x0010B0, green 4
    // and blue 44 on the DAC. Counting starts at 1 because 0 would be black, which has entry 0 and
    // takes none of the numbers 1 to 255.
    for (uint32_t i = 1; i <= 300; ++i) {
        // distinct in 6 bits: green and blue from the number's high and low 6 bits
        many.push_back(((i >> 6) << 10) | ((i & 63) << 2));
    }
    writeFile(dir / "many.tga", tga24(300, 1, 0, many));
    const RunResult run = runMorvidex(dir.path(), {"--shared-palette", "many.tga"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "The shared palette needs 300 colours, more than the numbers 1 to 255 hold");
    EXPECT_FALSE(fs::exists(dir / "many.inc"));
    // The message names the numbers that are free: the transparent number is not.
    many.resize(255);
    writeFile(dir / "many.tga", tga24(255, 1, 0, many));
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // 255 colours would just fill the numbers 1 to 255, so withholding a single number is enough
    // for the refusal. A number withheld at either end shortens the range, one inside it is named
    // as an exception, and with -a2 the transparent number 0 lies outside the range and changes
    // nothing.
    for (const Case& c : std::vector<Case>{
             {{"--transparent-index=255"}, "the numbers 1 to 254"},
             {{"--transparent-index=1"}, "the numbers 2 to 255"},
             {{"--transparent-index=9"}, "the numbers 1 to 255 but 9"},
             {{"-a2", "--transparent-index=0"}, "the numbers 2 to 255"},
         }) {
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.begin(), "--shared-palette");
        arguments.push_back("many.tga");
        const RunResult refused = runMorvidex(dir.path(), arguments);
        EXPECT_EQ(refused.status, 1) << c.message;
        EXPECT_EQ(refused.out,
                  "The shared palette needs 255 colours, more than " + c.message + " hold");
    }
}

TEST(Palette, PaletteModeIncludesAssemble) {
    ScratchDir dir;
    RunResult run;
    // With -a1 the entries become 1 to 6: red 2, green 3, black 1, magenta 6. Blue is entry 3 and
    // so also 4, the transparent number, which is why the second row expected below ends in three
    // fours.
    runPaletteMode(
        dir, {"--palette=game.pal", "--nearest", "--transparent-index=4", "-a1", "ship.tga"}, run);
    ASSERT_EQ(run.status, 0) << run.out;
    // The wrapper holds nothing but the include, and nasm's bin format adds no header, so the
    // assembled file is exactly the bytes of the db and dw lines. The two size words come out low
    // byte first, as 4,0,2,0.
    writeFile(dir / "wrap.asm", "%include \"ship.inc\"\n");
    const std::string command =
        "cd '" + dir.path().string() + "' && nasm -f bin wrap.asm -o wrap.bin 2>nasm.log";
    // Needs a POSIX shell and nasm on the path. The assembler's complaints go to nasm.log, which
    // is read back if the command fails.
    ASSERT_EQ(std::system(command.c_str()), 0) << readFile(dir / "nasm.log");
    // The palette's six entries, the size, then each pixel's entry + 1, transparent 4.
    std::string expected = kGamePalette + std::string("\4\0\2\0", 4);
    expected += std::string("\2\3\1\2\6\4\4\4", 8);
    EXPECT_TRUE(sameBytes(expected, readFile(dir / "wrap.bin")));
}

}  // namespace
}  // namespace morvidex::test

namespace morvidex::test {
namespace {

// The free palette numbers, as counted and as the messages name them.
TEST(PaletteNumbers, CountAndNameTheFreeNumbers) {
    struct Case {
        size_t first;
        std::optional<size_t> kept;
        size_t count;
        std::string text;
    };
    // Keeping the first number moves the start up and keeping the last moves the end down; one in
    // between leaves the ends alone and adds "but". From 3 to 255 there are 253 numbers, so
    // keeping 200 leaves 252. When the sole number left is kept, the count is 0 and the text is
    // the empty range 256 to 255.
    const Case cases[] = {
        {1, std::nullopt, 255, "the numbers 1 to 255"},
        {0, std::nullopt, 256, "the numbers 0 to 255"},
        {1, 1, 254, "the numbers 2 to 255"},
        {1, 255, 254, "the numbers 1 to 254"},
        {3, 200, 252, "the numbers 3 to 255 but 200"},
        {3, 2, 253, "the numbers 3 to 255"},  // kept below the first: nothing changes
        {255, std::nullopt, 1, "the number 255"},
        {254, 255, 1, "the number 254"},
        {255, 255, 0, "the numbers 256 to 255"},
    };
    for (const Case& c : cases) {
        PaletteNumbers numbers(c.first);
        // Passing no number is allowed and leaves the range as it was.
        numbers.keep(c.kept);
        EXPECT_EQ(numbers.freeCount(), c.count) << c.text;
        EXPECT_EQ(numbers.text(), c.text);
        if (c.kept) {
            // A kept number is not free even where it lies below the first one, as in the case of
            // 3 and 2.
            EXPECT_FALSE(numbers.isFree(*c.kept)) << c.text;
        }
    }
}

// --reserve keeps numbers out of what a shared palette, --extend and one picture's own colours
// give out: their entries stay black and no pixel takes them; runs of kept numbers are named
// as runs.
TEST(Palette, ReservedNumbersGetNoColour) {
    ScratchDir dir;
    writeFile(dir / "a.tga", tga24(4, 1, 0x20, {0x0A141E, 0x28323C, 0x46505A, 0}));
    writeFile(dir / "b.tga", tga24(4, 1, 0x20, {0x646E78, 0x828C96, 0xA0AAB4, 0x0A141E}));
    writeFile(dir / "p.pal",
              "JASC-PAL\r\n0100\r\n4\r\n0 0 0\r\n10 20 30\r\n40 50 60\r\n70 80 90\r\n");
    // Returns an include from its first data line on, leaving out the colour count and the
    // palette's label. An include without " db " makes substr throw, so a missing block fails the
    // test.
    auto blocks = [&](const std::string& name) {
        const std::string include = readFile(dir / name);
        return include.substr(include.find(" db "));
    };
    // Six colours beside black are shared out over 1, 2, 6, 7, 8 and 9, because 3 to 5 are
    // withheld and written black. The colour 10,20,30 is in both pictures and takes number 1 once.
    ASSERT_EQ(
        runMorvidex(dir.path(), {"--shared-palette", "--reserve=3-5", "a.tga", "b.tga"}).status, 0);
    EXPECT_EQ(blocks("a.inc"),
              " db 000h,000h,000h ; 0\r\n db 002h,005h,007h ; 1\r\n db 00ah,00ch,00fh ; 2\r\n"
              " db 000h,000h,000h ; 3\r\n"
              " db 000h,000h,000h ; 4\r\n db 000h,000h,000h ; 5\r\n db 011h,014h,016h ; 6\r\n"
              " db 019h,01bh,01eh ; 7\r\n db 020h,023h,025h ; 8\r\n db 028h,02ah,02dh ; 9\r\n"
              "\r\na dw 4,1 ; x,y size of icon\r\n db 1,2,6,0\r\n");
    // p.pal fills 0 to 3, so new colours start at 4. The first pixel of b.tga gets 4, the next two
    // skip 5 and 6 and get 7 and 8, and the last is already entry 1. The two --reserve options add
    // up; the second does not replace the first.
    ASSERT_EQ(runMorvidex(dir.path(),
                          {"--palette=p.pal", "--extend", "--reserve=5-6", "--reserve=9", "b.tga"})
                  .status,
              0);
    EXPECT_NE(readFile(dir / "b.inc")
                  .find(" db 000h,000h,000h ; 6\r\n db 020h,023h,025h ; 7\r\n"
                        " db 028h,02ah,02dh ; 8\r\n"),
              std::string::npos)
        << readFile(dir / "b.inc");
    EXPECT_NE(readFile(dir / "b.inc").find("b dw 4,1 ; x,y size of icon\r\n db 4,7,8,1\r\n"),
              std::string::npos);
    // One input numbered by its own colours is numbered as a shared palette of it alone,
    // reduced or not; its output is that run's, byte for byte.
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--reserve=2-3", "--reserve=6"},
          std::vector<std::string>{"--reserve=1", "--colours=3"}}) {
        // Both runs use the label b, since the default label and the output name would otherwise
        // make the files differ for reasons other than the numbering.
        std::vector<std::string> alone = options, shared = options;
        alone.insert(alone.end(), {"--label=b", "-o", "alone.inc", "b.tga"});
        shared.insert(shared.end(), {"--shared-palette", "--label=b", "-o", "shared.inc", "b.tga"});
        ASSERT_EQ(runMorvidex(dir.path(), alone).status, 0) << options[0];
        ASSERT_EQ(runMorvidex(dir.path(), shared).status, 0) << options[0];
        EXPECT_TRUE(sameBytes(readFile(dir / "shared.inc"), readFile(dir / "alone.inc")))
            << options[0];
    }
    // alone.inc now comes from the last set of options, --reserve=1 with --colours=3, so this
    // checks that entry 1 stays black after a reduction too.
    EXPECT_NE(readFile(dir / "alone.inc").find(" db 000h,000h,000h ; 1\r\n"), std::string::npos)
        << readFile(dir / "alone.inc");
    // These are usage errors: status 2, with the message in run.err. The first row needs its two
    // inputs, because a single picture numbered by its own colours accepts --reserve, as the loop
    // above shows. In the last row 255 numbers less the three reserved leave 252, one too few for
    // 253 colours.
    for (const auto& [arguments, message] :
         std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"--reserve=3-5", "a.tga", "b.tga"},
              "option '--reserve' goes with '--shared-palette' or '--extend'"},
             {{"--reserve=3-5", "--palette=p.pal", "a.tga"},
              "option '--reserve' goes with '--shared-palette' or '--extend'"},
             {{"--reserve=3-5", "--indexed", "a.tga"},
              "option '--reserve' goes with '--shared-palette' or '--extend'"},
             {{"--shared-palette", "--reserve=5-3", "a.tga"}, "option '--reserve': '5-3' is not"},
             {{"--shared-palette", "--reserve=3-256", "a.tga"},
              "option '--reserve': '3-256' is not"},
             {{"--shared-palette", "--reserve=3-5", "--colours=253", "a.tga"},
              "253 colours do not fit the numbers 1 to 255 but 3 to 5 (at most 252)"},
         }) {
        const RunResult run = runMorvidex(dir.path(), arguments);
        EXPECT_EQ(run.status, 2) << message;
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace morvidex::test
