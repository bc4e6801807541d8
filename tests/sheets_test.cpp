// Sheets of frames, names a build can predict, and a palette make can drive: --frames,
// --frame-count, --frames-from, --full-names, labels from -o, one depfile for many inputs,
// --keep-unchanged and --extend, checked on what the built converter writes, assembled by the
// real assemblers, and read by GNU make.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "image/frame_data.h"
#include "tests/test_support.h"

namespace morvidex::test {
namespace {

using FrameRectSize = std::pair<uint16_t, uint16_t>;

// An 8x4 sheet, stored top-down: frame k (2x4 at x = 2k) is a checker of colour k; the last
// frame's pixels are all transparent (alpha 0) but one where `lastOpaque`.
std::string sheet(bool lastOpaque = false) {
    const uint32_t colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    std::vector<uint32_t> argb;
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 8; ++x) {
            const uint32_t frame = x / 2;
            if (frame == 3) {
                argb.push_back(lastOpaque && x == 7 && y == 3 ? 0xFFFFFFFF : 0);
            } else {
                argb.push_back((x + y) % 2 == 0 ? colours[frame] : 0);
            }
        }
    }
    return tga32(8, 4, 0x20, argb);
}

// The include of a sheet's frames, as the format lays it out: after the header and the
// palette block, the table, then each frame's size line and rows.
std::string frameBlocks(const std::string& label, const std::vector<std::string>& frames) {
    std::string text = label + " dw ";
    for (size_t k = 0; k < frames.size(); ++k) {
        text += (k == 0 ? "" : ",") + label + "_" + std::to_string(k);
    }
    text += "\r\n\r\n";
    for (size_t k = 0; k < frames.size(); ++k) {
        text += label + "_" + std::to_string(k) + frames[k];
    }
    return text;
}

const std::string kPalette =
    "; number of colours detected: 3\r\n\r\n"
    "sheetpalette db 000h,000h,03fh ; 1\r\n db 000h,03fh,000h ; 2\r\n db 03fh,000h,000h ; "
    "3\r\n\r\n";
// Frames 0, 1 and 2 of the sheet: red (3), green (2) and blue (1) checkers.
const std::vector<std::string> kFrames = {
    " dw 2,4 ; x,y size of icon\r\n db 3,0\r\n db 0,3\r\n db 3,0\r\n db 0,3\r\n",
    " dw 2,4 ; x,y size of icon\r\n db 2,0\r\n db 0,2\r\n db 2,0\r\n db 0,2\r\n",
    " dw 2,4 ; x,y size of icon\r\n db 1,0\r\n db 0,1\r\n db 1,0\r\n db 0,1\r\n",
};
const std::string kEmptyFrame =
    " dw 2,4 ; x,y size of icon\r\n db 0,0\r\n db 0,0\r\n db 0,0\r\n db 0,0\r\n";

TEST(Sheets, FramesAreCutByAGridOrByFrameData) {
    const std::string data =
        R"({"frames": [{"filename": "a", "frame": {"x": 4, "y": 0, "w": 2, "h": 4}},
                       {"filename": "b", "frame": {"x": 0, "y": 1, "w": 3, "h": 2}}]})";
    const std::string byName =
        R"({"meta": {}, "frames": {"walk 1": {"frame": {"x": 2, "y": 0, "w": 2, "h": 4}},
                                   "walk 0": {"frame": {"x": 0, "y": 0, "w": 2, "h": 4}}}})";
    struct Case {
        std::string name;
        std::vector<std::string> arguments;
        std::string include;  // after the header and palette block; empty: refused
        std::string refusal = {};
    };
    const std::vector<Case> cases = {
        {"trailing transparent frames are left out",
         {"--frames=2x4"},
         frameBlocks("sheet", kFrames)},
        {"a count takes them",
         {"--frames=2x4", "--frame-count=4"},
         frameBlocks("sheet", {kFrames[0], kFrames[1], kFrames[2], kEmptyFrame})},
        {"a count of fewer",
         {"--frames=2x4", "--frame-count=1"},
         frameBlocks("sheet", {kFrames[0]})},
        {"rows of frames",
         {"--frames=4x2"},
         frameBlocks("sheet", {" dw 4,2 ; x,y size of icon\r\n db 3,0,2,0\r\n db 0,3,0,2\r\n",
                               " dw 4,2 ; x,y size of icon\r\n db 1,0,0,0\r\n db 0,1,0,0\r\n",
                               " dw 4,2 ; x,y size of icon\r\n db 3,0,2,0\r\n db 0,3,0,2\r\n",
                               " dw 4,2 ; x,y size of icon\r\n db 1,0,0,0\r\n db 0,1,0,0\r\n"})},
        {"frame data, an array",
         {"--frames-from=f.json"},
         frameBlocks("sheet",
                     {kFrames[2], " dw 3,2 ; x,y size of icon\r\n db 0,3,0\r\n db 3,0,2\r\n"})},
        {"frame data, an object in its order",
         {"--frames-from=n.json"},
         frameBlocks("sheet", {kFrames[1], kFrames[0]})},
        {"a size that does not divide",
         {"--frames=3x4"},
         "",
         "The sheet of 8x4 pixels cannot be cut into frames of 3x4"},
        {"a count past the frames",
         {"--frames=2x4", "--frame-count=5"},
         "",
         "The sheet holds 4 frames of 2x4, not 5"},
        {"a frame outside the sheet",
         {"--frames-from=out.json"},
         "",
         "The frame #1 ('b') (2x4 at 7,0) lies outside the sheet of 8x4 pixels"},
        {"data that is not JSON",
         {"--frames-from=bad.json"},
         "",
         "The frame data bad.json cannot be used: it is not JSON"},
        {"JSON of another shape",
         {"--frames-from=other.json"},
         "",
         "The frame data other.json cannot be used: it has no \"frames\" array or object"},
        {"an entry without a rectangle",
         {"--frames-from=noframe.json"},
         "",
         "The frame data noframe.json cannot be used: the frame 'idle' has no \"frame\": {x, y, w, "
         "h}"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        writeFile(dir / "sheet.tga", sheet());
        writeFile(dir / "f.json", data);
        writeFile(dir / "n.json", byName);
        writeFile(dir / "out.json", R"({"frames": [{"frame": {"x": 0, "y": 0, "w": 1, "h": 1}},
            {"filename": "b", "frame": {"x": 7, "y": 0, "w": 2, "h": 4}}]})");
        writeFile(dir / "bad.json", "{\"frames\": [");
        writeFile(dir / "other.json", "[1, 2, 3]");
        writeFile(dir / "noframe.json", R"({"frames": {"idle": {"x": 0}}})");
        writeFile(dir / "sheet.inc", "the earlier include\r\n");
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back("sheet.tga");
        const RunResult run = runMorvidex(dir.path(), arguments);
        if (c.include.empty()) {
            EXPECT_EQ(run.status, 1) << c.name;
            EXPECT_EQ(run.out, c.refusal) << c.name;
            EXPECT_EQ(readFile(dir / "sheet.inc"), "the earlier include\r\n") << c.name;
            continue;
        }
        ASSERT_EQ(run.status, 0) << c.name << run.out;
        EXPECT_TRUE(sameBytes(kPalette + c.include, readFile(dir / "sheet.inc"))) << c.name;
    }
}

TEST(Sheets, EquatesGiveTheFramesAndTheirSizes) {
    ScratchDir dir;
    writeFile(dir / "sheet.tga", sheet());
    writeFile(dir / "f.json", R"({"frames": [{"frame": {"x": 0, "y": 0, "w": 2, "h": 4}},
                                             {"frame": {"x": 2, "y": 1, "w": 3, "h": 2}}]})");
    ASSERT_EQ(runMorvidex(dir.path(), {"--frames=2x4", "--equates", "sheet.tga"}).status, 0);
    EXPECT_TRUE(
        readFile(dir / "sheet.inc")
            .starts_with("; number of colours detected: 3\r\n\r\nsheet_width equ 2\r\n"
                         "sheet_height equ 4\r\nsheet_colours equ 3\r\nsheet_first equ 1\r\n"
                         "sheet_frames equ 3\r\n\r\n"));
    ASSERT_EQ(
        runMorvidex(dir.path(), {"--frames-from=f.json", "--equates", "--syntax=fasm", "sheet.tga"})
            .status,
        0);
    EXPECT_TRUE(
        readFile(dir / "sheet.inc")
            .starts_with("; number of colours detected: 3\r\n\r\nsheet_0_width = 2\r\n"
                         "sheet_0_height = 4\r\nsheet_1_width = 3\r\nsheet_1_height = 2\r\n"
                         "sheet_colours = 3\r\nsheet_first = 1\r\nsheet_frames = 2\r\n\r\n"));
}

// Each assembler makes the same bytes of a sheet, and they are the raw bytes: a table of each
// frame's offset, then at each its width, height and pixels.
TEST(Sheets, TheFrameTableAssemblesInEveryAssemblerToTheRawBytes) {
    ScratchDir dir;
    writeFile(dir / "sheet.tga", sheet(true));
    ASSERT_EQ(runMorvidex(dir.path(), {"--frames=2x4", "--no-palette", "sheet.tga"}).status, 0);
    ASSERT_EQ(runMorvidex(dir.path(), {"--frames=2x4", "--format=bin", "sheet.tga"}).status, 0);
    const std::string raw = readFile(dir / "sheet.bin");
    for (const auto& [name, bytes] : assembledEveryWay(dir.path(), "sheet.inc")) {
        EXPECT_TRUE(sameBytes(raw, bytes)) << name;
    }
    // Four frames: the last holds its one opaque white pixel (number 4) at its bottom right.
    auto word = [&raw](size_t at) {
        return static_cast<uint16_t>(static_cast<uint8_t>(raw[at]) |
                                     static_cast<uint8_t>(raw[at + 1]) << 8);
    };
    const std::vector<std::string> pixels = {
        std::string("\3\0\0\3\3\0\0\3", 8), std::string("\2\0\0\2\2\0\0\2", 8),
        std::string("\1\0\0\1\1\0\0\1", 8), std::string("\0\0\0\0\0\0\0\4", 8)};
    ASSERT_EQ(raw.size(), 8 + 4 * (4 + 8u));
    for (size_t k = 0; k < 4; ++k) {
        const uint16_t at = word(2 * k);
        EXPECT_EQ(at, 8 + 12 * k) << k;
        EXPECT_EQ(word(at), 2) << k;
        EXPECT_EQ(word(at + 2u), 4) << k;
        EXPECT_EQ(raw.substr(at + 4u, 8), std::string(pixels[k].data(), 8)) << k;
    }
}

TEST(Sheets, MessagesNameTheFrameAndThePlaceInIt) {
    // Frame 1 holds two reds the VGA shows alike; the second first at x 1, y 2 of it.
    std::vector<uint32_t> rgb(8 * 4, 0);
    rgb[0] = 0xFC0000;
    rgb[2 * 8 + 3] = 0xFD0000;
    rgb[1 * 8 + 5] = 0x00FC00;  // not in the palette below: x 1, y 1 of frame 2
    ScratchDir dir;
    writeFile(dir / "sheet.tga", tga24(8, 4, 0x20, rgb));
    const RunResult run = runMorvidex(dir.path(), {"--frames=2x4", "sheet.tga"});
    EXPECT_NE(run.err.find("the second first at x 1, y 2 of frame 1\n"), std::string::npos)
        << run.err;
    writeFile(dir / "p.gpl", "GIMP Palette\nName: p\n#\n  0   0   0\tblack\n252 0 0\tred\n");
    const RunResult refused =
        runMorvidex(dir.path(), {"--frames=2x4", "--palette=p.gpl", "sheet.tga"});
    EXPECT_EQ(refused.out,
              "colour 0,252,0 at x 1, y 1 of frame 2 of sheet.tga is not in the palette p.gpl");
}

TEST(Sheets, NamesComeFromTheWholeFileNameOrTheOutput) {
    struct Case {
        std::vector<std::string> arguments;
        std::string output;
        std::string label;
    };
    const std::vector<Case> cases = {
        {{"art/ball_sheet.png"}, "art/ball_she.inc", "ball_she"},
        {{"--full-names", "art/ball_sheet.png"}, "art/ball_sheet.inc", "ball_sheet"},
        {{"--full-names", "--output-dir=build", "art/ball_sheet.png"},
         "build/ball_sheet.inc",
         "ball_sheet"},
        {{"-o", "build/hero.inc", "art/ball_sheet.png"}, "build/hero.inc", "hero"},
        {{"-o", "build/hero.walk.inc", "art/ball_sheet.png"}, "build/hero.walk.inc", ""},
        {{"-o", "build/hero.inc", "--label=ship", "art/ball_sheet.png"}, "build/hero.inc", "ship"},
        {{"--full-names", "--format=c", "art/ball_sheet.png"}, "art/ball_sheet.h", ""},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        fs::create_directories(dir / "art");
        fs::create_directories(dir / "build");
        writeFile(dir / "art" / "ball_sheet.png",
                  PngFile{1, 1, 2, 8, false, std::string("\xFF\0\0", 3)}.bytes());
        const RunResult run = runMorvidex(dir.path(), c.arguments);
        const std::string context = ::testing::PrintToString(c.arguments);
        EXPECT_EQ(run.status, 0) << context << run.out;
        ASSERT_TRUE(fs::exists(dir / c.output)) << context;
        if (!c.label.empty()) {
            EXPECT_NE(readFile(dir / c.output).find("\r\n\r\n" + c.label + "palette db "),
                      std::string::npos)
                << context;
            EXPECT_EQ(run.err, "") << context;
        }
    }
    // hero.walk is no label: the warning names it, as for a file name.
    ScratchDir dir;
    writeFile(dir / "red.tga", tga24(1, 1, 0x20, {0xFF0000}));
    const RunResult run = runMorvidex(dir.path(), {"-o", "hero.walk.inc", "red.tga"});
    EXPECT_NE(run.err.find("the label 'hero.walk' is not an assembler name"), std::string::npos);
    // The include palette --write-palette writes is labelled by its own name.
    ASSERT_EQ(
        runMorvidex(dir.path(), {"--label=hero", "--write-palette=hero_pal.inc", "red.tga"}).status,
        0);
    EXPECT_NE(readFile(dir / "hero_pal.inc").find("\nhero_palpalette db "), std::string::npos);
}

TEST(Sheets, OneDepfileNamesEveryFileTheRunReadsAndWrites) {
    ScratchDir dir;
    writeFile(dir / "a.tga", tga24(1, 1, 0x20, {0xFF0000}));
    writeFile(dir / "b.tga", tga24(1, 1, 0x20, {0x00FF00}));
    writeFile(dir / "p.gpl", "GIMP Palette\nName: p\n#\n255 0 0\tred\n0 255 0\tgreen\n");
    writeFile(dir / "f.json", R"({"frames": [{"frame": {"x": 0, "y": 0, "w": 1, "h": 1}}]})");
    const RunResult run =
        runMorvidex(dir.path(), {"--depfile=all.d", "--palette=p.gpl", "--frames-from=f.json",
                                 "--write-palette=game.pal", "a.tga", "b.tga"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(readFile(dir / "all.d"), "a.inc b.inc game.pal: a.tga b.tga p.gpl f.json\n");
    // make reads it: with an input newer than the includes, they are out of date, not before.
    writeFile(dir / "Makefile", "include all.d\n%.inc:\n\t@echo remake $@\n");
    const std::string make = "cd '" + dir.path().string() + "' && make -s a.inc b.inc >out.txt";
    ASSERT_EQ(std::system(make.c_str()), 0);
    EXPECT_EQ(readFile(dir / "out.txt"), "");
    for (const char* name : {"a.inc", "b.inc", "game.pal"}) {
        fs::last_write_time(dir / name,
                            fs::last_write_time(dir / "p.gpl") - std::chrono::seconds(5));
    }
    ASSERT_EQ(std::system(make.c_str()), 0);
    EXPECT_EQ(readFile(dir / "out.txt"), "remake a.inc\nremake b.inc\n");
}

TEST(Sheets, UnchangedOutputsKeepTheirTimeStamps) {
    ScratchDir dir;
    writeFile(dir / "red.tga", tga24(1, 1, 0x20, {0xFF0000}));
    const std::vector<std::string> arguments = {"--keep-unchanged", "--depfile=red.d",
                                                "--write-palette=red.pal", "red.tga"};
    ASSERT_EQ(runMorvidex(dir.path(), arguments).status, 0);
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
    for (const char* name : {"red.inc", "red.d", "red.pal"}) {
        fs::last_write_time(dir / name, old);
    }
    const auto before = snapshot(dir.path());
    ASSERT_EQ(runMorvidex(dir.path(), arguments).status, 0);
    for (const char* name : {"red.inc", "red.d", "red.pal"}) {
        EXPECT_EQ(fs::last_write_time(dir / name), old) << name;
    }
    EXPECT_EQ(snapshot(dir.path()), before);
    // Changed bytes are written all the same; without the option every output is.
    writeFile(dir / "red.tga", tga24(1, 1, 0x20, {0x800000}));
    ASSERT_EQ(runMorvidex(dir.path(), arguments).status, 0);
    EXPECT_GT(fs::last_write_time(dir / "red.inc"), old);
    EXPECT_GT(fs::last_write_time(dir / "red.pal"), old);
    EXPECT_EQ(fs::last_write_time(dir / "red.d"), old);  // the same rule
    ASSERT_EQ(runMorvidex(dir.path(), {"--depfile=red.d", "red.tga"}).status, 0);
    EXPECT_GT(fs::last_write_time(dir / "red.d"), old);
}

TEST(Sheets, AnExtendedPaletteKeepsItsNumbersAndGrows) {
    ScratchDir dir;
    // Black, red, green: the picture brings blue and white anew, and red again.
    writeFile(dir / "game.pal", "JASC-PAL\r\n0100\r\n3\r\n0 0 0\r\n252 0 0\r\n0 252 0\r\n");
    writeFile(dir / "a.tga", tga24(4, 1, 0x20, {0xFC0000, 0xFCFCFC, 0x0000FC, 0xFC0000}));
    writeFile(dir / "b.tga", tga24(2, 1, 0x20, {0x00FC00, 0x808080}));
    const RunResult run = runMorvidex(dir.path(), {"--palette=game.pal", "--extend",
                                                   "--write-palette=game.pal", "a.tga", "b.tga"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    // The new colours in each input's table order (sorted), input after input.
    EXPECT_TRUE(
        readFile(dir / "a.inc").ends_with("a dw 4,1 ; x,y size of icon\r\n db 1,4,3,1\r\n"));
    EXPECT_TRUE(readFile(dir / "b.inc").ends_with("b dw 2,1 ; x,y size of icon\r\n db 2,5\r\n"));
    const std::string written = readFile(dir / "game.pal");
    EXPECT_EQ(written,
              "JASC-PAL\r\n0100\r\n6\r\n0 0 0\r\n255 0 0\r\n0 255 0\r\n0 0 255\r\n"
              "255 255 255\r\n130 130 130\r\n");
    // Run again: the same numbers, and the palette as it was.
    const std::string first = readFile(dir / "a.inc");
    ASSERT_EQ(runMorvidex(dir.path(), {"--palette=game.pal", "--extend", "--write-palette=game.pal",
                                       "a.tga", "b.tga"})
                  .status,
              0);
    EXPECT_EQ(readFile(dir / "game.pal"), written);
    EXPECT_TRUE(readFile(dir / "a.inc").ends_with(" db 1,4,3,1\r\n"));
    // A palette without room refuses the run, and nothing is written.
    writeFile(dir / "small.pal", "JASC-PAL\r\n0100\r\n1\r\n0 0 0\r\n");
    fs::remove(dir / "a.inc");
    const RunResult full =
        runMorvidex(dir.path(), {"--palette=small.pal", "--extend", "-a253", "a.tga"});
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.out,
              "The palette small.pal has room for 2 more colours, but the inputs bring 3 "
              "it lacks (a.tga 3): --colours=2 reduces the inputs' colours into the free "
              "entries, the palette's own kept as they are");
    EXPECT_FALSE(fs::exists(dir / "a.inc"));
    // Each input named with the count of new colours it brings first, and the way out: with
    // --colours the inputs' colours are reduced into the free entries.
    const RunResult two =
        runMorvidex(dir.path(), {"--palette=small.pal", "--extend", "-a254", "b.tga", "a.tga"});
    EXPECT_EQ(
        two.out,
        "The palette small.pal has room for 1 more colours, but the inputs bring 5 it "
        "lacks (b.tga 2, a.tga 3): --colours=1 reduces the inputs' colours into the free entries, "
        "the palette's own kept as they are\n");
    const RunResult none =
        runMorvidex(dir.path(), {"--palette=small.pal", "--extend", "-a255", "a.tga"});
    EXPECT_EQ(none.out,
              "The palette small.pal has room for 0 more colours, but the inputs bring 3 it "
              "lacks (a.tga 3): --nearest in place of --extend maps them onto the palette's "
              "entries");
    ASSERT_EQ(runMorvidex(dir.path(), {"--palette=small.pal", "--extend", "--colours=2", "-a253",
                                       "--write-palette=small.pal", "a.tga", "b.tga"})
                  .status,
              0);
    const std::string reduced = readFile(dir / "small.pal");
    EXPECT_EQ(std::count(reduced.begin(), reduced.end(), '\n'), 6)
        << "the palette's black and two new entries: " << reduced;
}

// An extended palette is written back in the format it was read in: for every format
// morvidex writes, a palette of that format grows and keeps its format, its bytes those of the
// grown palette written in that format anew. The text formats are named .pal, which alone
// would mean the VGA's raw bytes; an include's block is known by its name only.
TEST(Sheets, AnExtendedPaletteIsWrittenBackInItsOwnFormat) {
    for (const auto& [format, name] :
         std::vector<std::pair<std::string, std::string>>{{"vga", "game.pal"},
                                                          {"jasc", "game.pal"},
                                                          {"gimp", "game.pal"},
                                                          {"act", "game.act"},
                                                          {"asm", "game.inc"}}) {
        ScratchDir dir;
        writeFile(dir / "old.tga", tga24(2, 1, 0x20, {0xFC0000, 0x00FC00}));
        writeFile(dir / "new.tga", tga24(3, 1, 0x20, {0x00FC00, 0x0000FC, 0xFCFCFC}));
        ASSERT_EQ(runMorvidex(dir.path(),
                              {"--write-palette=" + name, "--palette-format=" + format, "old.tga"})
                      .status,
                  0)
            << format;
        const RunResult grow =
            runMorvidex(dir.path(), {"--palette=" + name, "--extend", "--write-palette=" + name,
                                     "-o", "new.out", "new.tga"});
        ASSERT_EQ(grow.status, 0) << format << grow.out;
        // The grown palette, written in that format by a run that reads it, under the same
        // name (which the text formats hold) in another folder.
        fs::create_directory(dir / "check");
        ASSERT_EQ(
            runMorvidex(dir.path(), {"--palette=" + name, "--write-palette=check/" + name,
                                     "--palette-format=" + format, "-o", "new.out", "new.tga"})
                .status,
            0)
            << format;
        EXPECT_TRUE(sameBytes(readFile(dir / "check" / name), readFile(dir / name))) << format;
        EXPECT_NE(readFile(dir / name), "") << format;
    }
}

// The example game's build (examples/game, as shipped, with a picture of the test's own): a
// second make does nothing; touching a picture reruns the conversion, whose unchanged outputs
// keep their time, so the program is not rebuilt; a new colour in one picture takes a new
// number and changes no other picture's; a picture renamed (mv keeps its time) or deleted,
// and an include deleted, are each followed; and a build from nothing under make -j8 works.
TEST(Sheets, TheExampleMakefileFollowsEveryChangeToTheArt) {
    ScratchDir dir;
    const fs::path game = sourceDir() / "examples" / "game";
    for (const char* name : {"Makefile", "game.asm", "game.pal", "art", "sheets", "levels"}) {
        fs::copy(game / name, dir / name, fs::copy_options::recursive);
    }
    // The drawing routine the game includes, among the files made older below (a fresh
    // checkout's copy is newer than them).
    fs::create_directories(dir / "examples");
    fs::copy(sourceDir() / "examples" / "draw-map.asm", dir / "examples" / "draw-map.asm");
    writeFile(dir / "art" / "rock.png",
              PngFile{1, 1, 2, 8, false, std::string("\x80\x80\x80", 3)}.bytes());
    const std::string make = "cd '" + dir.path().string() + "' && make MORVIDEX='" +
                             MORVIDEX_BINARY + "' EXAMPLES='" + (dir / "examples").string() +
                             "' >make.log 2>&1";
    auto log = [&] { return readFile(dir / "make.log"); };
    ASSERT_EQ(std::system(make.c_str()), 0) << log();
    ASSERT_TRUE(fs::exists(dir / "build" / "game.com")) << log();
    const std::string ground = readFile(dir / "build" / "ground.inc");
    EXPECT_NE(readFile(dir / "build" / "walker.inc").find("walker_1 dw 16,16"), std::string::npos);

    ASSERT_EQ(std::system(make.c_str()), 0);
    EXPECT_EQ(log().find("morvidex"), std::string::npos) << log();
    EXPECT_EQ(log().find("nasm"), std::string::npos) << log();

    // Every file made older, then the rock touched: no time lies in the future.
    const auto past = fs::file_time_type::clock::now() - std::chrono::seconds(60);
    auto makeAllOlder = [&] {
        for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
            fs::last_write_time(entry.path(), past);
        }
    };
    makeAllOlder();
    fs::last_write_time(dir / "art" / "rock.png", past + std::chrono::seconds(30));
    const auto built = fs::last_write_time(dir / "build" / "game.com");
    ASSERT_EQ(std::system(make.c_str()), 0);
    EXPECT_NE(log().find("--depfile=build/art.d"), std::string::npos);
    EXPECT_EQ(log().find("nasm"), std::string::npos) << log();
    EXPECT_EQ(fs::last_write_time(dir / "build" / "game.com"), built);

    // A new colour in the rock: its include changes, the ground's does not.
    writeFile(dir / "art" / "rock.png",
              PngFile{2, 1, 2, 8, false, std::string("\x80\x80\x80\x10\xF0\x10", 6)}.bytes());
    // File times may not move within a clock tick: the stamp is made older than the rock.
    fs::last_write_time(dir / "build" / "art.stamp", past);
    ASSERT_EQ(std::system(make.c_str()), 0) << log();
    EXPECT_NE(readFile(dir / "build" / "rock.inc").find(" db "), std::string::npos);
    EXPECT_EQ(readFile(dir / "build" / "ground.inc"), ground);
    EXPECT_NE(readFile(dir / "game.pal"), readFile(game / "game.pal")) << "the palette grew";

    // Renamed, its old time kept: the new name's include is made.
    makeAllOlder();
    fs::rename(dir / "art" / "rock.png", dir / "art" / "stone.png");
    ASSERT_EQ(std::system(make.c_str()), 0) << log();
    EXPECT_TRUE(fs::exists(dir / "build" / "stone.inc")) << log();
    // Deleted: make goes on.
    fs::remove(dir / "art" / "stone.png");
    ASSERT_EQ(std::system(make.c_str()), 0) << log();
    // An include deleted is made again, and the program with it.
    fs::remove(dir / "build" / "walker.inc");
    ASSERT_EQ(std::system(make.c_str()), 0) << log();
    EXPECT_TRUE(fs::exists(dir / "build" / "walker.inc")) << log();
    EXPECT_NE(log().find("nasm"), std::string::npos) << log();

    // From nothing, eight jobs at once.
    fs::remove_all(dir / "build");
    const std::string parallel = "cd '" + dir.path().string() + "' && make -j8 MORVIDEX='" +
                                 MORVIDEX_BINARY + "' EXAMPLES='" + (dir / "examples").string() +
                                 "' >make.log 2>&1";
    ASSERT_EQ(std::system(parallel.c_str()), 0) << log();
    EXPECT_TRUE(fs::exists(dir / "build" / "game.com")) << log();
    EXPECT_EQ(readFile(dir / "build" / "ground.inc"), ground);
}

// --planar lays each block out plane by plane: read back column by column, the raw bytes are
// the plain ones, for widths 1 to 7 (planes without columns, planes of other lengths),
// transparent edges, and the frames of a sheet; the equates give each plane's bytes.
TEST(Sheets, PlanarBlocksReadBackToThePicture) {
    struct Case {
        uint16_t width, height;
        std::vector<std::string> options;
        std::vector<FrameRectSize> frames;  // the blocks' sizes, in order
    };
    std::vector<Case> cases;
    for (uint16_t width = 1; width <= 7; ++width) {
        cases.push_back({width, 3, {}, {{width, 3}}});
    }
    cases.push_back({8, 4, {"--frames=4x2"}, {{4, 2}, {4, 2}, {4, 2}, {4, 2}}});
    cases.push_back({8, 4, {"--frames=3x4", "--frame-count=2"}, {}});  // 8 is no multiple
    cases.push_back({9, 2, {"--frames=3x2"}, {{3, 2}, {3, 2}, {3, 2}}});
    for (const Case& c : cases) {
        std::vector<uint32_t> argb;
        for (uint32_t i = 0; i < uint32_t{c.width} * c.height; ++i) {
            const bool edge = i % c.width == 0;  // the left column transparent
            argb.push_back(edge ? 0 : 0xFF000000 | ((i * 0x3F1D27u) & 0xFFFFFF) | 0x040000);
        }
        ScratchDir dir;
        writeFile(dir / "p.tga", tga32(c.width, c.height, 0x20, argb));
        std::vector<std::string> plain = c.options;
        plain.insert(plain.end(), {"--format=bin", "-o", "plain.bin", "p.tga"});
        std::vector<std::string> planar = plain;
        planar.insert(planar.begin(), "--planar");
        planar[planar.size() - 2] = "planar.bin";
        const std::string context =
            std::to_string(c.width) + " " + ::testing::PrintToString(c.options);
        const RunResult run = runMorvidex(dir.path(), plain);
        if (c.frames.empty()) {
            EXPECT_EQ(run.status, 1) << context;
            continue;
        }
        ASSERT_EQ(run.status, 0) << context << run.out;
        ASSERT_EQ(runMorvidex(dir.path(), planar).status, 0) << context;
        const std::string flat = readFile(dir / "plain.bin");
        const std::string planes = readFile(dir / "planar.bin");
        ASSERT_EQ(flat.size(), planes.size()) << context;
        // The blocks follow a table where there are frames; each is its size, then pixels.
        size_t at = c.options.empty() ? 0 : 2 * c.frames.size();
        EXPECT_EQ(flat.substr(0, at), planes.substr(0, at)) << context;
        for (const auto& [width, height] : c.frames) {
            EXPECT_EQ(flat.substr(at, 4), planes.substr(at, 4)) << context;
            at += 4;
            std::string back(size_t{width} * height, '?');
            size_t next = at;
            for (uint16_t p = 0; p < 4; ++p) {
                for (uint16_t y = 0; y < height; ++y) {
                    for (uint16_t x = p; x < width; x += 4) {
                        back[size_t{y} * width + x] = planes[next++];
                    }
                }
            }
            EXPECT_TRUE(sameBytes(flat.substr(at, back.size()), back)) << context;
            at = next;
        }
    }
    // The equates: one for all planes where the width is a multiple of 4, else one a plane.
    ScratchDir dir;
    writeFile(dir / "p.tga", tga24(6, 3, 0x20, std::vector<uint32_t>(18, 0xFF0000)));
    ASSERT_EQ(runMorvidex(dir.path(), {"--planar", "--equates", "p.tga"}).status, 0);
    EXPECT_NE(readFile(dir / "p.inc")
                  .find("p_first equ 1\r\np_plane0_bytes equ 6\r\n"
                        "p_plane1_bytes equ 6\r\np_plane2_bytes equ 3\r\n"
                        "p_plane3_bytes equ 3\r\n\r\n"),
              std::string::npos)
        << readFile(dir / "p.inc");
    writeFile(dir / "q.tga", tga24(8, 2, 0x20, std::vector<uint32_t>(16, 0xFF0000)));
    ASSERT_EQ(runMorvidex(dir.path(), {"--planar", "--equates", "q.tga"}).status, 0);
    EXPECT_NE(readFile(dir / "q.inc").find("q_plane_bytes equ 4\r\n\r\n"), std::string::npos);
}

// --sprite=runs read back: skip, count and pixels until 255 ends a row give the plain rows,
// for transparent edges, rows wholly transparent, gaps and spans past a run's byte, and the
// frames of a sheet.
TEST(Sheets, RunsReadBackToThePicture) {
    struct Case {
        uint16_t width, height;
        std::vector<uint32_t> argb;
        std::vector<std::string> options;
    };
    std::vector<uint32_t> long_(600 * 2, 0);
    for (uint32_t x = 0; x < 600; ++x) {
        long_[x] = x < 300 ? 0xFFFF0000 : 0;               // a span of 300, then 300 gap
        long_[600 + x] = x % 280 == 279 ? 0xFF00FF00 : 0;  // gaps of 279
    }
    std::vector<uint32_t> edges(7 * 5, 0);
    for (uint32_t i = 0; i < edges.size(); ++i) {
        const uint32_t x = i % 7, y = i / 7;
        edges[i] = (x == 0 || x == 6 || y == 2) ? 0 : 0xFF000000 | (i * 0x102030u);
    }
    const std::vector<Case> cases = {
        {600, 2, long_, {}},
        {7, 5, edges, {}},
        {7, 5, std::vector<uint32_t>(35, 0x00123456), {}},  // alpha 0 everywhere: opaque
        {8,
         4,
         std::vector<uint32_t>(edges.begin(), edges.begin() + 32),
         {"--frames=4x2", "--frame-count=4"}},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        writeFile(dir / "p.tga", tga32(c.width, c.height, 0x20, c.argb));
        std::vector<std::string> plain = c.options;
        plain.insert(plain.end(), {"--format=bin", "-o", "plain.bin", "p.tga"});
        std::vector<std::string> runs = plain;
        runs.insert(runs.begin(), "--sprite=runs");
        runs[runs.size() - 2] = "runs.bin";
        ASSERT_EQ(runMorvidex(dir.path(), plain).status, 0);
        ASSERT_EQ(runMorvidex(dir.path(), runs).status, 0);
        const std::string flat = readFile(dir / "plain.bin");
        const std::string encoded = readFile(dir / "runs.bin");
        const auto byte = [](const std::string& s, size_t i) { return static_cast<uint8_t>(s[i]); };
        const size_t blocks = c.options.empty() ? 1 : 4;
        size_t in = c.options.empty() ? 0 : 8;  // past the frames' table
        size_t out = in;
        for (size_t k = 0; k < blocks; ++k) {
            if (!c.options.empty()) {  // the table holds where each frame's runs start
                EXPECT_EQ(byte(encoded, 2 * k) | byte(encoded, 2 * k + 1) << 8,
                          static_cast<int>(in))
                    << "frame " << k;
            }
            EXPECT_EQ(flat.substr(out, 4), encoded.substr(in, 4)) << c.width << " block " << k;
            const auto width = static_cast<uint32_t>(byte(flat, out) | byte(flat, out + 1) << 8);
            const auto height =
                static_cast<uint32_t>(byte(flat, out + 2) | byte(flat, out + 3) << 8);
            in += 4;
            out += 4;
            std::string back;
            for (uint32_t y = 0; y < height; ++y) {
                std::string row(width, '\0');
                size_t x = 0;
                for (uint8_t skip; (skip = byte(encoded, in++)) != 255;) {
                    x += skip;
                    const uint8_t count = byte(encoded, in++);
                    ASSERT_LE(x + count, width) << c.width;
                    row.replace(x, count, encoded, in, count);
                    in += count;
                    x += count;
                }
                back += row;
            }
            EXPECT_TRUE(sameBytes(flat.substr(out, back.size()), back))
                << c.width << " block " << k;
            out += back.size();
        }
        EXPECT_EQ(in, encoded.size()) << c.width;
    }
}

// A compiled sprite's code assembles to the same bytes in nasm, yasm and fasm, for the 8086
// and the 386, alone and as the frames of a sheet with their table of procedures.
TEST(Sheets, CompiledSpritesAssembleInEveryAssembler) {
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--sprite=compiled"},
          std::vector<std::string>{"--sprite=compiled", "--cpu=386"},
          std::vector<std::string>{"--sprite=compiled", "--frames=2x4", "--frame-count=4"}}) {
        ScratchDir dir;
        // The sheet's checkers, or where there is no sheet a span of 32 in two colours above
        // one of 32 in one colour, which the 8086's code fills (the 386's stores dwords).
        std::vector<uint32_t> spans(64, 0xFF0000);
        for (size_t x = 0; x < 32; x += 2) {
            spans[x] = 0x00FF00;
        }
        writeFile(dir / "sheet.tga", options.size() == 3 ? sheet(true) : tga24(32, 2, 0x20, spans));
        std::vector<std::string> arguments = options;
        arguments.push_back("sheet.tga");
        ASSERT_EQ(runMorvidex(dir.path(), arguments).status, 0);
        std::string first;
        for (const auto& [name, bytes] : assembledEveryWay(dir.path(), "sheet.inc")) {
            if (first.empty()) {
                first = bytes;
            }
            EXPECT_TRUE(sameBytes(first, bytes)) << name << ::testing::PrintToString(options);
        }
        const std::string include = readFile(dir / "sheet.inc");
        EXPECT_EQ(include.find("dword") != std::string::npos, options.size() == 2);
        EXPECT_EQ(include.find("rep stosw") != std::string::npos, options.size() == 1);
        if (options.size() == 3) {
            EXPECT_NE(include.find("sheet_draw dw sheet_0_draw,sheet_1_draw,sheet_2_draw,"
                                   "sheet_3_draw\r\n"),
                      std::string::npos);
        }
    }
}

}  // namespace
}  // namespace morvidex::test

namespace morvidex::test {
namespace {

// The picture as its stored rows: bottom-up unless bit 5 of the descriptor is set, each row
// right to left where bit 4 is.
std::vector<uint32_t> storedOrder(const std::vector<uint32_t>& picture, uint16_t width,
                                  uint16_t height, uint8_t descriptor) {
    std::vector<uint32_t> stored;
    for (uint16_t s = 0; s < height; ++s) {
        const uint16_t y = (descriptor & 0x20) != 0 ? s : static_cast<uint16_t>(height - 1 - s);
        for (uint16_t i = 0; i < width; ++i) {
            const uint16_t x = (descriptor & 0x10) != 0 ? static_cast<uint16_t>(width - 1 - i) : i;
            stored.push_back(picture[size_t{y} * width + x]);
        }
    }
    return stored;
}

// Where transparent pixels (by their alpha) stand beside opaque black (--opaque-black), every
// form reads back to the picture in each of the four orientations: the rows of the whole
// picture and of each frame, the planes, and the runs. The numbers are worked out here from
// the picture: opaque colours sorted, numbered from 1 (black, the smallest, is 1), transparent
// pixels 0. A transparency flag read from the wrong pixel of a row moves a transparent pixel.
TEST(Sheets, TransparentPixelsKeepTheirPlaceInEveryOrientationAndForm) {
    constexpr uint16_t kWidth = 10, kHeight = 3;
    std::vector<uint32_t> picture;
    for (uint32_t i = 0; i < uint32_t{kWidth} * kHeight; ++i) {
        const uint32_t x = i % kWidth, y = i / kWidth;
        const bool transparent = (x * 7 + y * 3) % 5 == 1 || (y == 1 && x < 3);
        const uint32_t colour = (x + y) % 3 == 0 ? 0 : (x + y) % 3 == 1 ? 0xC04020 : 0x2080F0;
        picture.push_back(transparent ? 0x00FFFFFF & colour : 0xFF000000 | colour);
    }
    // The numbers: transparent 0, black 1, 0x2080F0 2, 0xC04020 3.
    std::string numbers;
    for (uint32_t argb : picture) {
        const uint32_t rgb = argb & 0xFFFFFF;
        numbers += static_cast<char>(argb >> 24 == 0 ? 0 : rgb == 0 ? 1 : rgb == 0x2080F0 ? 2 : 3);
    }
    auto block = [&](uint16_t x0, uint16_t width) {
        std::string rows = {static_cast<char>(width), 0, kHeight, 0};
        for (uint16_t y = 0; y < kHeight; ++y) {
            rows += numbers.substr(size_t{y} * kWidth + x0, width);
        }
        return rows;
    };
    auto planesOf = [](const std::string& rows) {
        const uint16_t width = static_cast<uint8_t>(rows[0]),
                       height = static_cast<uint8_t>(rows[2]);
        std::string planes = rows.substr(0, 4);
        for (uint16_t p = 0; p < 4; ++p) {
            for (uint16_t y = 0; y < height; ++y) {
                for (uint16_t x = p; x < width; x += 4) {
                    planes += rows[4 + size_t{y} * width + x];
                }
            }
        }
        return planes;
    };
    auto runsOf = [](const std::string& rows) {
        const uint16_t width = static_cast<uint8_t>(rows[0]),
                       height = static_cast<uint8_t>(rows[2]);
        std::string runs = rows.substr(0, 4);
        for (uint16_t y = 0; y < height; ++y) {
            const std::string row = rows.substr(4 + size_t{y} * width, width);
            for (size_t x = 0; x < row.size();) {
                size_t skip = 0;
                for (; x < row.size() && row[x] == 0; ++x) {
                    ++skip;
                }
                if (x == row.size()) {
                    break;
                }
                size_t end = x;
                while (end < row.size() && row[end] != 0) {
                    ++end;
                }
                runs += static_cast<char>(skip);
                runs += static_cast<char>(end - x);
                runs += row.substr(x, end - x);
                x = end;
            }
            runs += '\xFF';
        }
        return runs;
    };
    // Two frames of 5x3: their table of offsets, then each block.
    auto sheetOf = [](const std::string& first, const std::string& second) {
        return std::string{4, 0, static_cast<char>(4 + first.size()), 0} + first + second;
    };
    const std::string whole = block(0, kWidth);
    const std::string left = block(0, 5), right = block(5, 5);
    struct Form {
        std::vector<std::string> options;
        std::string expected;
    };
    const std::vector<Form> forms = {
        {{}, whole},
        {{"--planar"}, planesOf(whole)},
        {{"--sprite=runs"}, runsOf(whole)},
        {{"--frames=5x3"}, sheetOf(left, right)},
        {{"--frames=5x3", "--planar"}, sheetOf(planesOf(left), planesOf(right))},
        {{"--frames=5x3", "--sprite=runs"}, sheetOf(runsOf(left), runsOf(right))},
    };
    for (const int descriptorBits : {0x00, 0x10, 0x20, 0x30}) {
        const auto descriptor = static_cast<uint8_t>(descriptorBits);
        ScratchDir dir;
        writeFile(dir / "p.tga", tga32(kWidth, kHeight, descriptor,
                                       storedOrder(picture, kWidth, kHeight, descriptor)));
        for (const Form& form : forms) {
            std::vector<std::string> arguments = form.options;
            arguments.insert(arguments.end(),
                             {"--opaque-black", "--format=bin", "-o", "p.bin", "p.tga"});
            const std::string context = "descriptor " + std::to_string(descriptor) + " " +
                                        ::testing::PrintToString(form.options);
            const RunResult run = runMorvidex(dir.path(), arguments);
            ASSERT_EQ(run.status, 0) << context << run.out;
            EXPECT_TRUE(sameBytes(form.expected, readFile(dir / "p.bin"))) << context;
        }
    }
}

}  // namespace
}  // namespace morvidex::test

namespace morvidex::test {
namespace {

// A name in frame data reaches the terminal with its control bytes written \xNN: an escape
// sequence in a file cannot set the terminal's title or write its clipboard.
TEST(Sheets, NamesFromFrameDataReachTheTerminalQuoted) {
    ScratchDir dir;
    writeFile(dir / "sheet.tga", sheet());
    writeFile(dir / "f.json",
              "{\"frames\": {\"a\\u001b]0;title\\u0007\\u007fb\": "
              "{\"frame\": {\"x\": 0, \"y\": 0, \"w\": 99, \"h\": 1}}}}");
    const RunResult run = runMorvidex(dir.path(), {"--frames-from=f.json", "sheet.tga"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("The frame 'a\\x1B]0;title\\x07\\x7Fb' (99x1 at 0,0)"),
              std::string::npos)
        << run.out;
    for (const char ch : run.out + run.err) {
        EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 && ch != '\n' && ch != '\r')
            << "a control byte reached the terminal: " << run.out;
    }
}

}  // namespace
}  // namespace morvidex::test

namespace morvidex::test {
namespace {

// No table of frames a 16-bit program indexes holds more than 65,535 frames: a sheet that
// would give more is refused before its frames are made, in every format, and so is frame
// data that names more. The first frames of it can still be taken.
TEST(Sheets, MoreFramesThanATableIndexesAreRefused) {
    ScratchDir dir;
    writeFile(dir / "big.tga", tga24(300, 220, 0x20, std::vector<uint32_t>(300 * 220, 0x123456)));
    for (const std::string format : {"asm", "c", "bin"}) {
        const RunResult run =
            runMorvidex(dir.path(), {"--frames=1x1", "--format=" + format, "big.tga"});
        EXPECT_EQ(run.status, 1) << format;
        EXPECT_EQ(run.out,
                  "The sheet holds 66000 frames of 1x1, more than the 65535 a table of frames "
                  "can index; cut it into larger frames, or take the first ones with "
                  "--frame-count")
            << format;
    }
    EXPECT_FALSE(fs::exists(dir / "big.inc"));
    EXPECT_EQ(runMorvidex(dir.path(), {"--frames=1x1", "--frame-count=65535", "big.tga"}).status,
              0);
    std::string json = "{\"frames\": [";
    for (int i = 0; i < 65536; ++i) {
        json += std::string(i == 0 ? "" : ",") +
                "{\"frame\": {\"x\": 0, \"y\": 0, \"w\": 1, \"h\": 1}}";
    }
    writeFile(dir / "f.json", json + "]}");
    const RunResult data =
        runMorvidex(dir.path(), {"--frames-from=f.json", "-o", "d.inc", "big.tga"});
    EXPECT_EQ(data.status, 1);
    EXPECT_EQ(data.out,
              "The frame data names 65536 frames, more than the 65535 a table of frames can index");
}

}  // namespace
}  // namespace morvidex::test

namespace morvidex::test {
namespace {

// Compiled code is called near, within one segment: a sprite, or a sheet of sprites, whose
// code would pass 64 KiB is refused, naming its size, and nothing is written. (Before, the
// code of a 320x200 picture in noise was written whole, about 218 KiB, and a sheet's table of
// procedures held addresses cut to 16 bits.)
TEST(Sheets, CompiledCodePastASegmentIsRefused) {
    std::vector<uint32_t> noise(320 * 200);
    uint32_t state = 3;
    for (uint32_t& pixel : noise) {
        state = state * 1103515245u + 12345u;
        pixel = 0x040404u * ((state >> 16) % 40 + 1);
    }
    ScratchDir dir;
    writeFile(dir / "noise.tga", tga24(320, 200, 0x20, noise));
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--sprite=compiled"},
          std::vector<std::string>{"--sprite=compiled", "--frames=320x50"}}) {
        std::vector<std::string> arguments = options;
        arguments.push_back("noise.tga");
        const RunResult run = runMorvidex(dir.path(), arguments);
        EXPECT_EQ(run.status, 1) << ::testing::PrintToString(options);
        EXPECT_TRUE(run.out.starts_with("The compiled code takes ")) << run.out;
        EXPECT_NE(run.out.find(" bytes, more than the 65536 of one segment a near call reaches; "
                               "--sprite=runs draws the same pixels from far fewer"),
                  std::string::npos)
            << run.out;
        EXPECT_FALSE(fs::exists(dir / "noise.inc"));
    }
    // One frame of the sheet fits.
    EXPECT_EQ(runMorvidex(dir.path(),
                          {"--sprite=compiled", "--frames=320x50", "--frame-count=1", "noise.tga"})
                  .status,
              0);
}

// Hostile frame data is refused with a clear message (such files once took a stack overflow or
// up to 1.5 GiB), and a repeated name or key, which would lose a frame
// or take one value of two, is refused naming it.
TEST(Sheets, HostileFrameDataIsRefused) {
    const std::string good = R"({"frame": {"x": 0, "y": 0, "w": 1, "h": 1}})";
    struct Case {
        std::string name;
        std::string json;
        std::string fault;
    };
    const std::vector<Case> cases = {
        {"60,000 nested [ in an entry",
         R"({"frames": [{"frame": {"x": 0, "y": 0, "w": 1, "h": 1}, "z": )" +
             std::string(60000, '[') + std::string(60000, ']') + "}]}",
         "it nests deeper than 32 levels"},
        {"20 MiB of [", std::string(20 << 20, '['),
         "it holds more than the 8 MiB that frame data of 65,535 frames takes (20971520 bytes)"},
        {"a 60 MB array beside a good frame",
         R"({"frames": [)" + good + R"(], "junk": [)" + std::string(60000000, '0') + "]}",
         "it holds more than the 8 MiB that frame data of 65,535 frames takes (60000069 "
         "bytes)"},
        {"two entries of one name",
         R"({"frames": {"a": )" + good + R"(, "b": )" + good + R"(, "a": )" + good + "}}",
         "two frames are named 'a'"},
        {"a key twice in a frame",
         R"({"frames": [{"frame": {"x": 0, "x": 1, "y": 0, "w": 1, "h": 1}}]})",
         "the frame #0 has \"x\" twice"},
        {"\"frame\" twice in an entry",
         R"({"frames": [{"filename": "run", "frame": {"x": 0, "y": 0, "w": 1, "h": 1}, "frame": 1}]})",
         "the frame #0 ('run') has \"frame\" twice"},
        {"\"frames\" twice", R"({"frames": [)" + good + R"(], "frames": []})",
         "it has \"frames\" twice"},
        {"data after a NUL byte", R"({"frames": [)" + good + "]}" + std::string(1, '\0') + "junk",
         "it holds a NUL byte at offset 57"},
        {"bytes after the JSON", R"({"frames": [)" + good + "]} junk", "it is not JSON"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        writeFile(dir / "sheet.tga", sheet());
        writeFile(dir / "f.json", c.json);
        const RunResult run = runMorvidex(dir.path(), {"--frames-from=f.json", "sheet.tga"});
        EXPECT_EQ(run.status, 1) << c.name << " (signal " << run.signal << ")";
        EXPECT_EQ(run.out, "The frame data f.json cannot be used: " + c.fault) << c.name;
        EXPECT_FALSE(fs::exists(dir / "sheet.inc")) << c.name;
    }
    // An endless stream of [ is read as far as the stream bound, then refused by its size.
    ScratchDir dir;
    writeFile(dir / "sheet.tga", sheet());
    const std::string command = "cd '" + dir.path().string() +
                                "' && mkfifo f.fifo && (yes [ | tr -d '\\n' > f.fifo &) && "
                                "timeout 60 '" MORVIDEX_BINARY
                                "' --frames-from=f.fifo sheet.tga > out.txt 2>&1";
    EXPECT_NE(std::system(command.c_str()), 0);
    EXPECT_EQ(readFile(dir / "out.txt"),
              "The frame data f.fifo cannot be used: it holds more than the 8 MiB that frame data "
              "of 65,535 frames takes (16777216 bytes)");
}

// Frames from frame data, whose sizes differ, come in a C header with an array of their sizes
// beside the macros, which a C program compiled against it loops over.
TEST(Sheets, FrameDataGivesCAnArrayOfTheFramesSizes) {
    ScratchDir dir;
    writeFile(dir / "sheet.tga", sheet());
    writeFile(dir / "f.json", R"({"frames": [{"frame": {"x": 0, "y": 0, "w": 2, "h": 4}},
                                             {"frame": {"x": 2, "y": 1, "w": 3, "h": 2}},
                                             {"frame": {"x": 5, "y": 0, "w": 3, "h": 4}}]})");
    ASSERT_EQ(runMorvidex(dir.path(), {"--frames-from=f.json", "--format=c", "sheet.tga"}).status,
              0);
    std::string failure;
    const std::optional<std::string> printed =
        runCProgram(dir.path(),
                    "#include <stdio.h>\n#include \"sheet.h\"\nint main(void) {\n"
                    "    int k;\n    for (k = 0; k < sheet_FRAMES; ++k)\n"
                    "        printf(\"%d %d %d\\n\", k, sheet_frame_sizes[2 * k], "
                    "sheet_frame_sizes[2 * k + 1]);\n    return 0;\n}\n",
                    failure);
    ASSERT_TRUE(printed) << failure;
    EXPECT_EQ(*printed, "0 2 4\n1 3 2\n2 3 4\n");
}

// A frame a texture packer stored turned a quarter clockwise ("rotated": true, w and h as
// shown) comes out upright: the include of a sheet with one turned frame is the include of the
// same frames stored upright, in every form.
TEST(Sheets, RotatedFramesComeOutUpright) {
    // Frame 0 is 3x5, frame 1 is 4x2, each pixel a colour of its own.
    auto colour = [](uint32_t frame, uint32_t x, uint32_t y) {
        return 0x102030u + frame * 0x400000u + x * 0x001800u + y * 0x000014u;
    };
    // Upright: frame 0 at 0,0; frame 1 at 3,0; black elsewhere (7x5, bottom-up as stored).
    std::vector<uint32_t> upright(7 * 5, 0), turned(9 * 5, 0);
    for (uint32_t y = 0; y < 5; ++y) {
        for (uint32_t x = 0; x < 3; ++x) {
            upright[(4 - y) * 7 + x] = colour(0, x, y);
            // Turned a quarter clockwise: shown (x, y) is stored at column 4 - y, row x.
            turned[(4 - x) * 9 + (4 - y)] = colour(0, x, y);
        }
    }
    for (uint32_t y = 0; y < 2; ++y) {
        for (uint32_t x = 0; x < 4; ++x) {
            upright[(4 - y) * 7 + 3 + x] = colour(1, x, y);
            turned[(4 - y) * 9 + 5 + x] = colour(1, x, y);
        }
    }
    const std::string uprightJson = R"({"frames": [
        {"filename": "a", "frame": {"x": 0, "y": 0, "w": 3, "h": 5}, "rotated": false},
        {"filename": "b", "frame": {"x": 3, "y": 0, "w": 4, "h": 2}, "rotated": false}]})";
    const std::string turnedJson = R"({"frames": [
        {"filename": "a", "frame": {"x": 0, "y": 0, "w": 3, "h": 5}, "rotated": true,
         "trimmed": false, "spriteSourceSize": {"x": 0, "y": 0, "w": 3, "h": 5},
         "sourceSize": {"w": 3, "h": 5}},
        {"filename": "b", "frame": {"x": 5, "y": 0, "w": 4, "h": 2}, "rotated": false}]})";
    for (const std::vector<std::string>& form : std::vector<std::vector<std::string>>{
             {}, {"--sprite=runs"}, {"--sprite=compiled"}, {"--planar"}, {"--format=bin"}}) {
        std::string includes[2];
        for (int turn = 0; turn < 2; ++turn) {
            ScratchDir dir;
            writeFile(dir / "sheet.tga",
                      turn == 0 ? tga24(7, 5, 0, upright) : tga24(9, 5, 0, turned));
            writeFile(dir / "f.json", turn == 0 ? uprightJson : turnedJson);
            std::vector<std::string> arguments = form;
            arguments.insert(arguments.end(), {"--frames-from=f.json", "-o", "out", "sheet.tga"});
            const RunResult run = runMorvidex(dir.path(), arguments);
            ASSERT_EQ(run.status, 0) << ::testing::PrintToString(form) << run.out;
            includes[turn] = readFile(dir / "out");
        }
        EXPECT_TRUE(sameBytes(includes[0], includes[1])) << ::testing::PrintToString(form);
    }
    // A turned frame takes its columns and rows turned: one that would pass the sheet's edge so
    // is refused, naming it turned.
    ScratchDir dir;
    writeFile(dir / "sheet.tga", tga24(9, 5, 0, turned));
    writeFile(dir / "f.json",
              R"({"frames": [{"frame": {"x": 6, "y": 0, "w": 3, "h": 5}, "rotated": true}]})");
    const RunResult run = runMorvidex(dir.path(), {"--frames-from=f.json", "sheet.tga"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "The frame #0 (5x3 turned at 6,0) lies outside the sheet of 9x5 pixels");
    writeFile(dir / "f.json",
              R"({"frames": [{"frame": {"x": 0, "y": 0, "w": 3, "h": 5}, "rotated": 1}]})");
    EXPECT_EQ(runMorvidex(dir.path(), {"--frames-from=f.json", "sheet.tga"}).out,
              "The frame data f.json cannot be used: the frame #0 has a \"rotated\" that is not "
              "true or false");
}

// Trimmed frames as Aseprite and TexturePacker write them: each frame's place in its untrimmed
// cell reaches every output (the LABEL_offsets table, equates of each place and of the cells'
// size, C arrays and macros, the raw bytes' words after the frames), and so do Aseprite's
// durations; the include assembles to the raw bytes in nasm, yasm and fasm.
TEST(Sheets, TrimmedFramesKeepTheirPlaceInTheirCells) {
    // Aseprite's hash export (frames by name, meta with tags and layers) ...
    const std::string aseprite = R"({ "frames": {
   "walk 0.aseprite": {
    "frame": { "x": 0, "y": 0, "w": 2, "h": 4 },
    "rotated": false,
    "trimmed": true,
    "spriteSourceSize": { "x": 3, "y": 1, "w": 2, "h": 4 },
    "sourceSize": { "w": 8, "h": 6 },
    "duration": 100
   },
   "walk 1.aseprite": {
    "frame": { "x": 2, "y": 0, "w": 3, "h": 2 },
    "rotated": false,
    "trimmed": true,
    "spriteSourceSize": { "x": 2, "y": 4, "w": 3, "h": 2 },
    "sourceSize": { "w": 8, "h": 6 },
    "duration": 150
   }
 },
 "meta": {
  "app": "https://www.aseprite.org/",
  "version": "1.3.7",
  "image": "sheet.png",
  "format": "RGBA8888",
  "size": { "w": 8, "h": 4 },
  "scale": "1",
  "frameTags": [
   { "name": "walk", "from": 0, "to": 1, "direction": "forward", "color": "#000000ff" }
  ],
  "layers": [
   { "name": "Layer 1", "opacity": 255, "blendMode": "normal" }
  ],
  "slices": [
  ]
 }
}
)";
    // ... and TexturePacker's array export (no durations; cells of two sizes).
    const std::string texturePacker = R"({"frames": [
{
	"filename": "walk_0.png",
	"frame": {"x":0,"y":0,"w":2,"h":4},
	"rotated": false,
	"trimmed": true,
	"spriteSourceSize": {"x":1,"y":0,"w":2,"h":4},
	"sourceSize": {"w":4,"h":4},
	"pivot": {"x":0.5,"y":0.5}
},
{
	"filename": "walk_1.png",
	"frame": {"x":2,"y":0,"w":3,"h":2},
	"rotated": false,
	"trimmed": true,
	"spriteSourceSize": {"x":0,"y":3,"w":3,"h":2},
	"sourceSize": {"w":5,"h":5},
	"pivot": {"x":0.5,"y":0.5}
}],
"meta": {
	"app": "https://www.codeandweb.com/texturepacker",
	"version": "1.1",
	"image": "sheet.png",
	"format": "RGBA8888",
	"size": {"w":8,"h":4},
	"scale": "1"
}
}
)";
    struct Case {
        std::string name;
        std::string json;
        std::string tables;   // the include's last lines
        std::string equates;  // part of its equates
        std::string c;        // what a C program prints of the arrays
    };
    const std::vector<Case> cases = {
        {"Aseprite", aseprite, "sheet_offsets dw 3,1,2,4\r\nsheet_durations dw 100,150\r\n",
         "sheet_0_x equ 3\r\nsheet_0_y equ 1\r\nsheet_1_x equ 2\r\nsheet_1_y equ 4\r\n"
         "sheet_cell_width equ 8\r\nsheet_cell_height equ 6\r\n",
         "3 1 2 4 / 100 150"},
        {"TexturePacker", texturePacker, "sheet_offsets dw 1,0,0,3\r\n",
         "sheet_0_x equ 1\r\nsheet_0_y equ 0\r\nsheet_0_cell_width equ 4\r\n"
         "sheet_0_cell_height equ 4\r\nsheet_1_x equ 0\r\nsheet_1_y equ 3\r\n"
         "sheet_1_cell_width equ 5\r\nsheet_1_cell_height equ 5\r\n",
         "1 0 0 3 /"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        writeFile(dir / "sheet.tga", sheet());
        writeFile(dir / "f.json", c.json);
        ASSERT_EQ(
            runMorvidex(dir.path(), {"--frames-from=f.json", "--equates", "sheet.tga"}).status, 0)
            << c.name;
        const std::string include = readFile(dir / "sheet.inc");
        EXPECT_TRUE(include.ends_with(c.tables)) << c.name << ":\n" << include;
        EXPECT_NE(include.find(c.equates), std::string::npos) << c.name << ":\n" << include;
        // The raw bytes are what the include assembles to, the tables' words included.
        ASSERT_EQ(runMorvidex(dir.path(), {"--frames-from=f.json", "--no-palette", "-o", "raw.inc",
                                           "sheet.tga"})
                      .status,
                  0);
        ASSERT_EQ(runMorvidex(dir.path(), {"--frames-from=f.json", "--format=bin", "-o", "raw.bin",
                                           "sheet.tga"})
                      .status,
                  0);
        for (const auto& [assembler, bytes] : assembledEveryWay(dir.path(), "raw.inc")) {
            EXPECT_TRUE(sameBytes(readFile(dir / "raw.bin"), bytes)) << c.name << " " << assembler;
        }
        ASSERT_EQ(
            runMorvidex(dir.path(), {"--frames-from=f.json", "--format=c", "sheet.tga"}).status, 0);
        const bool durations = c.json.find("duration") != std::string::npos;
        std::string failure;
        const std::optional<std::string> printed = runCProgram(
            dir.path(),
            std::string("#include <stdio.h>\n#include \"sheet.h\"\nint main(void) {\n"
                        "    int k;\n    for (k = 0; k < 2 * sheet_FRAMES; ++k)\n"
                        "        printf(\"%d \", sheet_offsets[k]);\n    printf(\"/\");\n") +
                (durations ? "    for (k = 0; k < sheet_FRAMES; ++k)\n"
                             "        printf(\" %d\", sheet_durations[k]);\n"
                           : "") +
                "    return 0;\n}\n",
            failure);
        ASSERT_TRUE(printed) << c.name << failure;
        EXPECT_EQ(*printed, c.c) << c.name;
    }
    // Every prefix of either file, cut before its last brace, is refused.
    for (const std::string& json : {aseprite, texturePacker}) {
        const size_t end = json.rfind('}');
        for (size_t cut = 0; cut <= end; ++cut) {
            EXPECT_FALSE(readFrameData(asBytes(json.substr(0, cut)))) << cut;
        }
    }
    // A frame that does not lie in its cell is refused naming it.
    ScratchDir dir;
    writeFile(dir / "sheet.tga", sheet());
    writeFile(dir / "f.json", R"({"frames": [{"frame": {"x": 0, "y": 0, "w": 2, "h": 4},
        "spriteSourceSize": {"x": 3, "y": 0, "w": 2, "h": 4}, "sourceSize": {"w": 4, "h": 4}}]})");
    EXPECT_EQ(runMorvidex(dir.path(), {"--frames-from=f.json", "sheet.tga"}).out,
              "The frame data f.json cannot be used: the frame #0 does not lie in its cell "
              "(\"spriteSourceSize\" x, y and \"sourceSize\" w, h)");
}

// Aseprite's tags become named runs of frames: LABEL_TAG_first, _last and _direction (0
// forward, 1 reverse, 2 ping-pong, 3 ping-pong from the end), the name made a label; a tag past
// the frames, of an unknown direction or making another tag's name is refused naming it.
TEST(Sheets, TagsBecomeNamedRunsOfFrames) {
    const std::string frames = R"("frames": [{"frame": {"x": 0, "y": 0, "w": 2, "h": 4}},
        {"frame": {"x": 2, "y": 0, "w": 2, "h": 4}}, {"frame": {"x": 4, "y": 0, "w": 2, "h": 4}}])";
    auto withTags = [&](const std::string& tags) {
        return "{" + frames + R"(, "meta": {"app": "https://www.aseprite.org/", "frameTags": [)" +
               tags + "]}}";
    };
    ScratchDir dir;
    writeFile(dir / "sheet.tga", sheet());
    writeFile(
        dir / "f.json",
        withTags(
            R"({"name": "walk", "from": 0, "to": 1, "direction": "forward", "color": "#000000ff"},
                          {"name": "jump up!", "from": 1, "to": 2, "direction": "pingpong_reverse"},
                          {"name": "back", "from": 2, "to": 2, "direction": "reverse"})"));
    ASSERT_EQ(runMorvidex(dir.path(), {"--frames-from=f.json", "--equates", "sheet.tga"}).status,
              0);
    EXPECT_NE(readFile(dir / "sheet.inc")
                  .find("sheet_walk_first equ 0\r\nsheet_walk_last equ 1\r\n"
                        "sheet_walk_direction equ 0\r\nsheet_jump_up__first equ 1\r\n"
                        "sheet_jump_up__last equ 2\r\nsheet_jump_up__direction equ 3\r\n"
                        "sheet_back_first equ 2\r\nsheet_back_last equ 2\r\n"
                        "sheet_back_direction equ 1\r\n"),
              std::string::npos)
        << readFile(dir / "sheet.inc");
    ASSERT_EQ(runMorvidex(dir.path(), {"--frames-from=f.json", "--format=c", "sheet.tga"}).status,
              0);
    std::string failure;
    const std::optional<std::string> printed =
        runCProgram(dir.path(),
                    "#include <stdio.h>\n#include \"sheet.h\"\nint main(void) {\n"
                    "    printf(\"%d %d %d\", sheet_JUMP_UP__FIRST, sheet_JUMP_UP__LAST, "
                    "sheet_JUMP_UP__DIRECTION);\n    return 0;\n}\n",
                    failure);
    ASSERT_TRUE(printed) << failure;
    EXPECT_EQ(*printed, "1 2 3");
    for (const auto& [tags, fault] : std::vector<std::pair<std::string, std::string>>{
             {R"({"name": "walk", "from": 0, "to": 3, "direction": "forward"})",
              "the tag 'walk' runs to frame 3, past the last, 2"},
             {R"({"name": "walk", "from": 2, "to": 1, "direction": "forward"})",
              "the tag 'walk' has no \"from\" and \"to\" that are frame numbers, from first to "
              "last"},
             {R"({"name": "walk", "from": 0, "to": 1, "direction": "sideways"})",
              "the tag 'walk' has a \"direction\" that is not forward, reverse, pingpong or "
              "pingpong_reverse"},
             {R"({"name": "a b", "from": 0, "to": 1}, {"name": "a-b", "from": 1, "to": 2})",
              "the tag 'a-b' makes the name a_b, as another tag does"},
         }) {
        writeFile(dir / "f.json", withTags(tags));
        EXPECT_EQ(runMorvidex(dir.path(), {"--frames-from=f.json", "sheet.tga"}).out,
                  "The frame data f.json cannot be used: " + fault)
            << tags;
    }
}

// TexturePacker's animation lists ("animations": {"NAME": [frame names]}, as its PixiJS and
// JSON hash exports write them) become NAME_ANIM_count and a table of the frames' numbers in
// playing order, found by key (hash form) or "filename" (array form); a list naming no frame of
// the file, an empty or unnamed one, one that is not a list of names, or one making another's
// label is refused naming it.
TEST(Sheets, AnimationListsBecomeTablesOfFrameNumbers) {
    ScratchDir dir;
    writeFile(dir / "sheet.tga", sheet());
    const std::string hash = R"({"frames": {
"walk_0.png": {"frame": {"x":0,"y":0,"w":2,"h":4}, "rotated": false, "trimmed": false},
"walk_1.png": {"frame": {"x":2,"y":0,"w":2,"h":4}, "rotated": false, "trimmed": false},
"idle.png": {"frame": {"x":4,"y":0,"w":2,"h":4}, "rotated": false, "trimmed": false}},
"animations": {"walk": ["walk_0.png","walk_1.png","idle.png","walk_1.png"], "idle": ["idle.png"]},
"meta": {"app": "https://www.codeandweb.com/texturepacker", "version": "1.0"}})";
    const std::string array = R"({"frames": [
{"filename": "walk_0.png", "frame": {"x":0,"y":0,"w":2,"h":4}},
{"filename": "walk_1.png", "frame": {"x":2,"y":0,"w":2,"h":4}},
{"filename": "idle.png", "frame": {"x":4,"y":0,"w":2,"h":4}}],
"animations": {"walk": ["walk_0.png","walk_1.png","idle.png","walk_1.png"], "idle": ["idle.png"]}})";
    for (const std::string& json : {hash, array}) {
        writeFile(dir / "f.json", json);
        ASSERT_EQ(
            runMorvidex(dir.path(), {"--frames-from=f.json", "--equates", "sheet.tga"}).status, 0);
        const std::string include = readFile(dir / "sheet.inc");
        EXPECT_TRUE(include.ends_with("sheet_walk_frames dw 0,1,2,1\r\nsheet_idle_frames dw 2\r\n"))
            << include;
        EXPECT_NE(include.find("sheet_walk_count equ 4\r\nsheet_idle_count equ 1\r\n"),
                  std::string::npos)
            << include;
        ASSERT_EQ(
            runMorvidex(dir.path(), {"--frames-from=f.json", "--format=c", "sheet.tga"}).status, 0);
        std::string failure;
        const std::optional<std::string> printed = runCProgram(
            dir.path(),
            "#include <stdio.h>\n#include \"sheet.h\"\nint main(void) {\n    int k;\n"
            "    for (k = 0; k < sheet_WALK_COUNT; ++k)\n"
            "        printf(\"%d \", sheet_walk_frames[k]);\n"
            "    printf(\"/ %d\", sheet_idle_frames[sheet_IDLE_COUNT - 1]);\n    return 0;\n}\n",
            failure);
        ASSERT_TRUE(printed) << failure;
        EXPECT_EQ(*printed, "0 1 2 1 / 2");
    }
    const std::string frames = R"({"frames": {"a": {"frame": {"x":0,"y":0,"w":2,"h":4}},
        "b": {"frame": {"x":2,"y":0,"w":2,"h":4}}}, )";
    for (const auto& [animations, fault] : std::vector<std::pair<std::string, std::string>>{
             {R"("animations": {"walk": ["a", "c"]}})",
              "the animation 'walk' lists 'c', which no frame is named"},
             {R"("animations": {"walk": []}})", "the animation 'walk' lists no frames"},
             {R"("animations": {"": ["a"]}})", "an animation has no name"},
             {R"("animations": {"walk": ["a", 1]}})",
              "its \"animations\" are not an object of lists of frame names"},
             {R"("animations": {"walk": "a"}})",
              "its \"animations\" are not an object of lists of frame names"},
             {R"("animations": ["a"]})",
              "its \"animations\" are not an object of lists of frame names"},
             {R"("animations": {"walk": ["a"], "walk": ["b"]}})",
              "two animations are named 'walk'"},
             {R"("animations": {"walk": ["a"]}, "animations": {}})", "it has \"animations\" twice"},
             {R"("animations": {"a b": ["a"], "a-b": ["b"]}})",
              "the animation 'a-b' makes the name a_b, as a tag, slice or animation does"},
         }) {
        writeFile(dir / "f.json", frames + animations);
        EXPECT_EQ(runMorvidex(dir.path(), {"--frames-from=f.json", "sheet.tga"}).out,
                  "The frame data f.json cannot be used: " + fault)
            << animations;
    }
}

// --frames-from=auto reads each sheet's frame data beside it, BASE.json: one run gives each
// include what a run with that file gives; the depfile names every JSON read; a sheet without
// one is refused, and standard input cannot have one.
TEST(Sheets, FrameDataBesideEachSheet) {
    ScratchDir dir;
    fs::create_directories(dir / "art");
    writeFile(dir / "art" / "walk.tga", sheet());
    writeFile(dir / "art" / "run.tga", sheet());
    writeFile(dir / "art" / "walk.json",
              R"({"frames": [{"frame": {"x": 0, "y": 0, "w": 2, "h": 4}}]})");
    writeFile(dir / "art" / "run.json", R"({"frames": [{"frame": {"x": 2, "y": 1, "w": 3, "h": 2}},
        {"frame": {"x": 5, "y": 0, "w": 3, "h": 4}}]})");
    for (const char* name : {"walk", "run"}) {
        ASSERT_EQ(runMorvidex(dir.path(),
                              {std::string("--frames-from=art/") + name + ".json", "-o",
                               std::string(name) + ".alone", std::string("art/") + name + ".tga"})
                      .status,
                  0);
    }
    const RunResult run = runMorvidex(
        dir.path(), {"--frames-from=auto", "--depfile=art.d", "art/walk.tga", "art/run.tga"});
    ASSERT_EQ(run.status, 0) << run.out;
    for (const char* name : {"walk", "run"}) {
        std::string alone = readFile(dir / (std::string(name) + ".alone"));
        // Labelled by the output's name there: the same bytes under the sheet's own label.
        for (size_t at = 0; (at = alone.find(std::string(name) + ".alone")) != std::string::npos;) {
            alone.replace(at, std::string(name).size() + 6, name);
        }
        EXPECT_TRUE(sameBytes(readFile(dir / "art" / (std::string(name) + ".inc")), alone)) << name;
    }
    EXPECT_EQ(readFile(dir / "art.d"),
              "art/walk.inc art/run.inc: art/walk.tga art/run.tga art/walk.json art/run.json\n");
    fs::remove(dir / "art" / "run.json");
    const RunResult missing =
        runMorvidex(dir.path(), {"--frames-from=auto", "art/walk.tga", "art/run.tga"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out,
              "art/run.tga: The frame data art/run.json cannot be used: it cannot be "
              "opened\n");
    const RunResult piped =
        runMorvidex(dir.path(), {"--frames-from=auto", "--label=x", "-o", "x.inc", "-"},
                    {.stdinBytes = sheet()});
    EXPECT_EQ(piped.status, 2);
    EXPECT_NE(piped.err.find("option '--frames-from=auto' needs input files"), std::string::npos)
        << piped.err;
}

// Aseprite's slices (hitboxes, pivots) become named rectangles: the first key's as equates,
// and where the keys differ a table of each frame's (the last key at or before it); the raw
// bytes hold the same words; a key past the frames or without whole bounds is refused.
TEST(Sheets, SlicesBecomeNamedRectangles) {
    const std::string frames = R"("frames": [{"frame": {"x": 0, "y": 0, "w": 2, "h": 4}},
        {"frame": {"x": 2, "y": 0, "w": 2, "h": 4}}, {"frame": {"x": 4, "y": 0, "w": 2, "h": 4}}])";
    auto withSlices = [&](const std::string& slices) {
        return "{" + frames + R"(, "meta": {"app": "https://www.aseprite.org/", "slices": [)" +
               slices + "]}}";
    };
    ScratchDir dir;
    writeFile(dir / "sheet.tga", sheet());
    writeFile(dir / "f.json", withSlices(R"(
        {"name": "hit box", "color": "#0000ffff", "keys": [
            {"frame": 0, "bounds": {"x": 0, "y": 1, "w": 2, "h": 3}, "pivot": {"x": 1, "y": 3}},
            {"frame": 2, "bounds": {"x": 1, "y": 0, "w": 1, "h": 4}, "pivot": {"x": 0, "y": 2}}]},
        {"name": "feet", "color": "#ff0000ff", "keys": [
            {"frame": 0, "bounds": {"x": 0, "y": 3, "w": 2, "h": 1}}]})"));
    ASSERT_EQ(runMorvidex(dir.path(), {"--frames-from=f.json", "--equates", "sheet.tga"}).status,
              0);
    const std::string include = readFile(dir / "sheet.inc");
    EXPECT_NE(include.find("sheet_hit_box_x equ 0\r\nsheet_hit_box_y equ 1\r\n"
                           "sheet_hit_box_w equ 2\r\nsheet_hit_box_h equ 3\r\n"
                           "sheet_hit_box_pivot_x equ 1\r\nsheet_hit_box_pivot_y equ 3\r\n"
                           "sheet_feet_x equ 0\r\nsheet_feet_y equ 3\r\nsheet_feet_w equ 2\r\n"
                           "sheet_feet_h equ 1\r\n"),
              std::string::npos)
        << include;
    EXPECT_TRUE(
        include.ends_with("sheet_hit_box_bounds dw 0,1,2,3,0,1,2,3,1,0,1,4\r\n"
                          "sheet_hit_box_pivots dw 1,3,1,3,0,2\r\n"))
        << include;
    for (
        const auto& [slices, fault] : std::vector<std::pair<std::string, std::string>>{
            {R"({"name": "box", "keys": [{"frame": 3, "bounds": {"x": 0, "y": 0, "w": 1, "h": 1}}]})",
             "the slice 'box' has a key at frame 3, past the last, 2"},
            {R"({"name": "box", "keys": [{"frame": 0, "bounds": {"x": 0, "y": 0, "w": 1}}]})",
             "the slice 'box' has no \"keys\" of a \"frame\" (each past the last) and whole "
             "\"bounds\" {x, y, w, h}"},
        }) {
        writeFile(dir / "f.json", withSlices(slices));
        EXPECT_EQ(runMorvidex(dir.path(), {"--frames-from=f.json", "sheet.tga"}).out,
                  "The frame data f.json cannot be used: " + fault)
            << slices;
    }
}

}  // namespace

// --mirror writes every block again mirrored, under LABEL_mirror: what it writes is what the
// converter writes, under that label, of the source with each frame (or the picture) mirrored,
// in every form (rows, runs, compiled, planes, packed) and in asm, C and the raw bytes, whose
// mirrored table counts its offsets from the file's start.
TEST(Sheets, MirroredCopiesAreTheMirroredSourceInEveryForm) {
    // Two 5x3 frames side by side, stored top-down, and the same with each frame mirrored.
    auto pixel = [](uint32_t frame, uint32_t x, uint32_t y) -> uint32_t {
        return (x + 2 * y + frame) % 4 == 0
                   ? 0
                   : 0xFF000000u | (frame * 0x500000u + x * 0x2800u + y * 0x31u + 0x10);
    };
    std::vector<uint32_t> source, mirrored;
    for (uint32_t y = 0; y < 3; ++y) {
        for (uint32_t x = 0; x < 10; ++x) {
            source.push_back(pixel(x / 5, x % 5, y));
            mirrored.push_back(pixel(x / 5, 4 - x % 5, y));
        }
    }
    struct Form {
        std::vector<std::string> options;
        bool bin;  // the raw bytes as well
    };
    const std::vector<Form> forms = {
        {{}, true},
        {{"--sprite=runs"}, true},
        {{"--sprite=compiled"}, false},
        {{"--sprite=compiled", "--planar"}, false},
        {{"--planar"}, true},
        {{"--planar", "--sprite=runs"}, true},
        {{"--pack=rle"}, true},
        {{"--pack=lzsa1", "--sprite=runs"}, true},
    };
    for (const bool sheetOfFrames : {true, false}) {
        for (const Form& form : forms) {
            const std::string name = ::testing::PrintToString(form.options) +
                                     (sheetOfFrames ? " frames" : " one picture");
            ScratchDir dir;
            // One picture: the first frame alone.
            auto picture = [&](const std::vector<uint32_t>& argb) {
                if (sheetOfFrames) {
                    return tga32(10, 3, 0x20, argb);
                }
                std::vector<uint32_t> first;
                for (size_t i = 0; i < argb.size(); ++i) {
                    if (i % 10 < 5) {
                        first.push_back(argb[i]);
                    }
                }
                return tga32(5, 3, 0x20, first);
            };
            writeFile(dir / "s.tga", picture(source));
            writeFile(dir / "m.tga", picture(mirrored));
            for (const std::string format : {"asm", "bin", "c"}) {
                if (format != "asm" && !form.bin) {
                    continue;
                }
                auto convert = [&](const std::vector<std::string>& extra) {
                    std::vector<std::string> arguments = form.options;
                    arguments.insert(arguments.end(), extra.begin(), extra.end());
                    arguments.insert(arguments.end(), {"--format=" + format, "--no-palette"});
                    if (sheetOfFrames) {
                        arguments.push_back("--frames=5x3");
                    }
                    const RunResult run = runMorvidex(dir.path(), arguments);
                    EXPECT_EQ(run.status, 0) << name << run.out;
                    return readFile(dir / "out");
                };
                const std::string both = convert({"--mirror", "--label=s", "-o", "out", "s.tga"});
                const std::string alone = convert({"--label=s", "-o", "out", "s.tga"});
                const std::string other = convert({"--label=s_mirror", "-o", "out", "m.tga"});
                if (format == "c") {
                    // The mirrored arrays follow the others, and their table the others' table.
                    const size_t arrays = other.find("static const unsigned char MORVIDEX_FAR s_");
                    const size_t table = other.find("\nstatic const unsigned char MORVIDEX_FAR *");
                    const size_t end = other.rfind("\n#endif");
                    ASSERT_LT(arrays, std::min(table, end)) << name;
                    EXPECT_NE(both.find(other.substr(arrays, std::min(table, end) - arrays)),
                              std::string::npos)
                        << name << "\n"
                        << both;
                    if (sheetOfFrames) {
                        EXPECT_NE(both.find(other.substr(table, end - table) + "\n#endif"),
                                  std::string::npos)
                            << name << "\n"
                            << both;
                    }
                    continue;
                }
                ASSERT_TRUE(both.starts_with(alone)) << name << " " << format;
                std::string copy = both.substr(alone.size());
                std::string expected = other;
                if (format == "asm") {
                    // The mirrored include's own header comment is not part of the copy.
                    expected = other.substr(other.find("s_mirror"));
                } else if (sheetOfFrames) {
                    // Its table's offsets count from where the copy starts.
                    for (size_t k = 0; k < 2; ++k) {
                        const auto word = static_cast<uint16_t>(
                            static_cast<uint8_t>(expected[2 * k]) +
                            256u * static_cast<uint8_t>(expected[2 * k + 1]) + alone.size());
                        expected[2 * k] = static_cast<char>(word & 0xFF);
                        expected[2 * k + 1] = static_cast<char>(word >> 8);
                    }
                }
                EXPECT_TRUE(sameBytes(expected, copy)) << name << " " << format;
            }
        }
    }
}

// --untrim pads each trimmed frame back to its cell: frames of the cells' size, each the
// frame at its place in the cell and transparent around it, no offsets; cells all alike give
// one width and height, as a grid's. (Refused without frame data: the options' table.)
TEST(Sheets, UntrimmedFramesFillTheirCells) {
    ScratchDir dir;
    writeFile(dir / "sheet.tga", sheet());
    writeFile(dir / "f.json", R"({"frames": [
        {"frame": {"x": 0, "y": 0, "w": 2, "h": 2}, "spriteSourceSize": {"x": 1, "y": 1},
         "sourceSize": {"w": 3, "h": 4}},
        {"frame": {"x": 2, "y": 1, "w": 1, "h": 3}, "spriteSourceSize": {"x": 2, "y": 0},
         "sourceSize": {"w": 3, "h": 4}}]})");
    const RunResult run = runMorvidex(dir.path(), {"--untrim", "--frames-from=f.json", "--equates",
                                                   "--no-palette", "-o", "-", "sheet.tga"});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out,
              "; number of colours detected: 3\r\n\r\nsheet_width equ 3\r\nsheet_height equ "
              "4\r\nsheet_colours equ 3\r\nsheet_first equ 1\r\nsheet_frames equ 2\r\n\r\n" +
                  frameBlocks("sheet", {" dw 3,4 ; x,y size of icon\r\n db 0,0,0\r\n db 0,3,0\r\n"
                                        " db 0,0,3\r\n db 0,0,0\r\n",
                                        " dw 3,4 ; x,y size of icon\r\n db 0,0,0\r\n db 0,0,2\r\n"
                                        " db 0,0,0\r\n db 0,0,0\r\n"}));
}

}  // namespace morvidex::test
