// The include files on a real emulated VGA: each image is converted, shown by the example
// viewer (examples/view.asm, built with -DDUMP) in DOSBox without a display, and every screen
// pixel's DAC colour must be the source pixel's colour in 6 bits, the rest of the screen black.
#include <gtest/gtest.h>
#include <spng.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "tests/reference_picture.h"
#include "tests/test_support.h"

namespace morvidex::test {
namespace {

bool haveDosbox() {
    return std::system("command -v dosbox >/dev/null 2>&1") == 0;
}

struct Screen {
    std::string vram;  // 320 x 200 bytes
    std::string dac;   // 256 x 3 six-bit values
};

// Assembles a program with `defines` (DUMP among them, for the test programs) into VIEW.COM in
// `dir` and runs it in DOSBox; the screen it left in DUMP.BIN.
std::optional<Screen> runProgram(const fs::path& dir, const fs::path& source,
                                 const std::string& defines, std::string& failure,
                                 size_t screenBytes = 64000) {
    const std::string assemble = "cd '" + dir.string() + "' && nasm -f bin -DDUMP -I'" +
                                 (sourceDir() / "examples").string() + "/' -I'" +
                                 (sourceDir() / "tests" / "asm").string() + "/' " + defines + " '" +
                                 source.string() + "' -o VIEW.COM 2>nasm.log";
    if (std::system(assemble.c_str()) != 0) {
        failure = "nasm: " + readFile(dir / "nasm.log");
        return std::nullopt;
    }
    if (!runDosbox(dir, {"VIEW.COM"}, failure) || !fs::exists(dir / "DUMP.BIN")) {
        failure = "dosbox: " + failure;
        return std::nullopt;
    }
    const std::string dump = readFile(dir / "DUMP.BIN");
    if (dump.size() != screenBytes + 768) {
        failure = "DUMP.BIN holds " + std::to_string(dump.size()) + " bytes";
        return std::nullopt;
    }
    return Screen{dump.substr(0, screenBytes), dump.substr(screenBytes)};
}

std::optional<Screen> runExample(const fs::path& dir, const std::string& example,
                                 const std::string& defines, std::string& failure,
                                 size_t screenBytes = 64000) {
    // The example through its wrapper, which writes the screen once the picture is shown.
    return runProgram(dir, sourceDir() / "tests" / "asm" / ("dump_" + example), defines, failure,
                      screenBytes);
}

// The little-endian word at `at`.
uint32_t wordAt(const std::string& bytes, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at]) |
                                 static_cast<uint8_t>(bytes[at + 1]) << 8);
}

// The viewer for pic.inc in `dir`, run in DOSBox.
std::optional<Screen> showOnVga(const fs::path& dir, std::string& failure) {
    return runExample(dir, "view.asm", "-DINCLUDE='\"pic.inc\"' -DLABEL=pic", failure);
}

// Screen pixels whose DAC colour is not the picture's (clipped to the screen) in 6 bits, or
// not black outside the picture.
size_t countWrongPixels(const Screen& screen, const Picture& picture, std::string& first) {
    size_t wrong = 0;
    for (uint32_t y = 0; y < 200; ++y) {
        for (uint32_t x = 0; x < 320; ++x) {
            const auto value = static_cast<uint8_t>(screen.vram[y * 320 + x]);
            uint32_t shown = 0;
            for (unsigned c = 0; c < 3; ++c) {
                shown = (shown << 6) | static_cast<uint8_t>(screen.dac[value * 3u + c]);
            }
            uint32_t expected = 0;
            if (x < picture.width && y < picture.height) {
                const uint32_t rgb = picture.rgb[y * size_t{picture.width} + x];
                expected = ((rgb >> 18) & 63) << 12 | ((rgb >> 10) & 63) << 6 | ((rgb >> 2) & 63);
            }
            if (shown != expected && wrong++ == 0) {
                first = "x " + std::to_string(x) + ", y " + std::to_string(y) + ": value " +
                        std::to_string(value);
            }
        }
    }
    return wrong;
}

// A picture of `colours` distinct colours in runs, a quarter black.
std::vector<uint32_t> colourful(uint32_t width, uint32_t height, uint32_t colours) {
    std::minstd_rand random(colours);
    std::vector<uint32_t> palette;
    for (uint32_t i = 1; i <= colours; ++i) {
        palette.push_back(((i * 0x9E3779u) & 0xFFFFFF) | 0x040000);
    }
    std::vector<uint32_t> rgb;
    for (uint32_t i = 0; i < width * height; ++i) {
        rgb.push_back(i < colours ? palette[i]
                                  : (random() % 4 == 0 ? 0 : palette[random() % colours]));
    }
    return rgb;
}

TEST(Vga, DosboxIsAvailable) {
    ASSERT_TRUE(haveDosbox()) << "dosbox is needed for the VGA tests (scripts/test installs it)";
}

TEST(Vga, EveryKindOfOutputShowsItsPicture) {
    ASSERT_TRUE(haveDosbox());
    struct Case {
        std::string name;
        std::string tga;
        Picture picture;
        std::vector<std::string> switches;
        std::string palette = {};  // game.pal beside the image, where given
    };
    auto raw = [](uint16_t width, uint16_t height, uint8_t descriptor,
                  const std::vector<uint32_t>& outputOrder) {
        Picture picture{width, height, descriptor, outputOrder};
        return std::pair{tga24(width, height, descriptor, picture.storedOrder()), picture};
    };
    std::vector<Case> cases;
    const std::string arrow = readFile(sourceDir() / "examples" / "arrow.tga");
    cases.push_back({"the example arrow", arrow, *pictureFromRaw24(arrow), {}});
    auto [full, fullPicture] = raw(320, 200, 0, colourful(320, 200, 255));
    cases.push_back({"320x200 in 255 colours", full, fullPicture, {}});
    auto [most, mostPicture] = raw(320, 200, 0x20, colourful(320, 200, 254));
    cases.push_back({"320x200 in 254 colours", most, mostPicture, {}});
    auto [wide, widePicture] = raw(400, 30, 0, colourful(400, 30, 40));
    cases.push_back({"wider than the screen", wide, widePicture, {}});
    auto [tall, tallPicture] = raw(20, 260, 0x20, colourful(20, 260, 40));
    cases.push_back({"taller than the screen", tall, tallPicture, {}});
    auto [shifted, shiftedPicture] = raw(64, 48, 0, colourful(64, 48, 100));
    cases.push_back({"-a16", shifted, shiftedPicture, {"-a16"}});
    cases.push_back({"-a150", shifted, shiftedPicture, {"-a150"}});

    // Colour-mapped and run-length encoded, stored top-down.
    const std::vector<uint32_t> mappedRgb = colourful(50, 40, 30);
    std::vector<uint32_t> entries;
    for (uint32_t rgb : mappedRgb) {
        if (std::find(entries.begin(), entries.end(), rgb) == entries.end()) {
            entries.push_back(rgb);
        }
    }
    TgaFile mapped;
    mapped.colourMapType = 1;
    mapped.imageType = 9;
    mapped.mapLength = static_cast<uint16_t>(entries.size());
    mapped.mapEntryBits = 24;
    mapped.width = 50;
    mapped.height = 40;
    mapped.pixelBits = 8;
    mapped.descriptor = 0x20;
    for (uint32_t rgb : entries) {
        mapped.body += std::string{static_cast<char>(rgb), static_cast<char>(rgb >> 8),
                                   static_cast<char>(rgb >> 16)};
    }
    for (size_t i = 0; i < mappedRgb.size();) {
        size_t run = 1;
        while (i + run < mappedRgb.size() && run < 128 && mappedRgb[i + run] == mappedRgb[i]) {
            ++run;
        }
        mapped.body.push_back(static_cast<char>(0x80 | (run - 1)));
        mapped.body.push_back(static_cast<char>(
            std::find(entries.begin(), entries.end(), mappedRgb[i]) - entries.begin()));
        i += run;
    }
    cases.push_back({"colour-mapped run-length, top-down",
                     mapped.bytes(),
                     Picture{50, 40, 0x20, mappedRgb},
                     {}});

    // A given .pal: black, then the picture's colours in 6 bits, in reverse order of meeting.
    std::string pal(3, '\0');
    for (size_t i = entries.size(); i-- > 0;) {
        for (int shift : {16, 8, 0}) {
            pal.push_back(static_cast<char>(((entries[i] >> shift) & 0xFF) >> 2));
        }
    }
    cases.push_back({"a given .pal",
                     tga24(50, 40, 0x20, mappedRgb),
                     Picture{50, 40, 0x20, mappedRgb},
                     {"--palette=game.pal"},
                     pal});

    // A shared palette with a transparent number: alpha-0 pixels show that entry, black.
    TgaFile alpha;
    alpha.width = 40;
    alpha.height = 30;
    alpha.pixelBits = 32;
    alpha.descriptor = 0x28;  // top-down, 8 alpha bits
    const std::vector<uint32_t> alphaRgb = colourful(40, 30, 60);
    std::vector<uint32_t> shown(alphaRgb.size());
    for (size_t i = 0; i < alphaRgb.size(); ++i) {
        const bool transparent = i % 7 == 3;
        shown[i] = transparent ? 0 : alphaRgb[i];
        alpha.body += std::string{
            static_cast<char>(alphaRgb[i]), static_cast<char>(alphaRgb[i] >> 8),
            static_cast<char>(alphaRgb[i] >> 16), static_cast<char>(transparent ? 0 : 255)};
    }
    cases.push_back({"a shared palette with transparent number 30",
                     alpha.bytes(),
                     Picture{40, 30, 0x28, shown},
                     {"--shared-palette", "--transparent-index=30"}});

    for (const Case& c : cases) {
        ScratchDir dir;
        writeFile(dir / "pic.tga", c.tga);
        if (!c.palette.empty()) {
            writeFile(dir / "game.pal", c.palette);
        }
        std::vector<std::string> arguments = c.switches;
        arguments.insert(arguments.end(), {"--equates", "pic.tga"});
        const RunResult run = runMorvidex(dir.path(), arguments);
        ASSERT_EQ(run.status, 0) << c.name << ": " << run.out << run.err;
        std::string failure;
        const auto screen = showOnVga(dir.path(), failure);
        ASSERT_TRUE(screen) << c.name << ": " << failure;
        std::string first;
        EXPECT_EQ(countWrongPixels(*screen, c.picture, first), 0u)
            << c.name << ", first at " << first;
    }
}

// The check above sees a wrong palette and a shifted row: the same run with the include
// damaged in each way shows pixels that do not match.
// The loader reads the raw bytes of --format=bin and the palette --write-palette writes, and
// shows the picture as the viewer shows the include.
TEST(Vga, TheLoaderShowsARawPictureAsItIsOrPacked) {
    ASSERT_TRUE(haveDosbox());
    const std::string arrow = readFile(sourceDir() / "examples" / "arrow.tga");
    const Picture full{320, 200, 0, colourful(320, 200, 255)};
    const Picture tall{20, 260, 0x20, colourful(20, 260, 40)};
    struct Case {
        const char* name;
        std::string tga;
        Picture picture;
    };
    for (const Case& c : std::vector<Case>{
             {"the example arrow", arrow, *pictureFromRaw24(arrow)},
             {"320x200 in 255 colours", tga24(320, 200, 0, full.storedOrder()), full},
             {"taller than the screen", tga24(20, 260, 0x20, tall.storedOrder()), tall},
         }) {
        // As it is, and packed in each format (the loader unpacking it).
        for (const std::string pack : {"", "rle", "lzsa1", "zx0"}) {
            ScratchDir dir;
            writeFile(dir / "pic.tga", c.tga);
            std::vector<std::string> arguments = {"--format=bin", "--write-palette=PICTURE.PAL",
                                                  "-o", "PICTURE.BIN", "pic.tga"};
            if (!pack.empty()) {
                arguments.insert(arguments.begin(), "--pack=" + pack);
            }
            const RunResult run = runMorvidex(dir.path(), arguments);
            ASSERT_EQ(run.status, 0) << c.name << " " << pack << run.out;
            std::string failure;
            const auto screen = runExample(dir.path(), "load.asm",
                                           pack.empty() ? "" : "-DUNPACK=un" + pack, failure);
            ASSERT_TRUE(screen) << c.name << " " << pack << ": " << failure;
            std::string first;
            EXPECT_EQ(countWrongPixels(*screen, c.picture, first), 0u)
                << c.name << " " << pack << ": " << first;
        }
    }
}

// What an include gives each pixel: its palette block's entries by number, and every number
// written on the lines after the size line, in order.
struct IncludeNumbers {
    std::vector<uint32_t> entries = std::vector<uint32_t>(256, 0);  // 6-bit RGB by number
    std::vector<uint32_t> numbers;
};

IncludeNumbers readInclude(const std::string& include) {
    IncludeNumbers result;
    const size_t size = include.find(" ; x,y size of icon");
    size_t at = 0;
    for (size_t line; (line = include.find("h ; ", at)) != std::string::npos && line < size;
         at = line + 4) {
        const size_t start = include.rfind(" db ", line) + 4;
        uint32_t colour = 0;
        for (size_t c = 0; c < 3; ++c) {
            colour = colour << 6 | static_cast<uint32_t>(std::stoul(
                                       include.substr(start + c * 5 + 1, 2), nullptr, 16));
        }
        result.entries.at(std::stoul(include.substr(line + 4))) = colour;
    }
    std::string number;
    for (size_t i = include.find('\n', size); i < include.size(); ++i) {
        const char ch = include[i];
        if (ch >= '0' && ch <= '9') {
            number += ch;
        } else if (!number.empty()) {
            result.numbers.push_back(static_cast<uint32_t>(std::stoul(number)));
            number.clear();
        }
    }
    return result;
}

// A 320x200 picture in truecolour, reduced, and shown by the viewer: every screen pixel shows
// the entry the include gives it, and the entries are near the source.
TEST(Vga, AReducedTruecolourPictureShowsTheEntriesItsIncludeGives) {
    ASSERT_TRUE(haveDosbox());
    std::vector<uint32_t> rgb;
    std::minstd_rand random(5);
    for (uint32_t y = 0; y < 200; ++y) {
        for (uint32_t x = 0; x < 320; ++x) {
            const auto noise = static_cast<uint32_t>(random() % 9);
            rgb.push_back(std::min(255u, x * 255 / 320 + noise) << 16 |
                          std::min(255u, y * 255 / 200 + noise) << 8 |
                          std::min(255u, (x + y) * 127 / 520 + 60 + noise));
        }
    }
    const Picture picture{320, 200, 0x20, rgb};
    // Options, and the mean squared error per channel the picture must stay within: a
    // gradient of 64000 pixels in 255 entries keeps each channel within a few steps; 64
    // entries dithered add the noise that dithering is.
    const std::vector<std::pair<std::vector<std::string>, uint64_t>> cases = {
        {{"--colours=255"}, 30},
        {{"--colours=64", "--dither=floyd-steinberg"}, 150},
        {{"--colours=64", "--dither=search"}, 150}};
    for (const auto& [options, most] : cases) {
        const std::string context = ::testing::PrintToString(options);
        ScratchDir dir;
        writeFile(dir / "pic.tga", tga24(320, 200, 0x20, picture.storedOrder()));
        std::vector<std::string> arguments = options;
        arguments.insert(arguments.end(), {"--equates", "pic.tga"});
        const RunResult run = runMorvidex(dir.path(), arguments);
        ASSERT_EQ(run.status, 0) << context << run.out;
        const IncludeNumbers include = readInclude(readFile(dir / "pic.inc"));
        ASSERT_EQ(include.numbers.size(), 64000u) << context;
        std::string failure;
        const auto screen = showOnVga(dir.path(), failure);
        ASSERT_TRUE(screen) << context << ": " << failure;
        size_t wrong = 0;
        uint64_t error = 0;
        for (size_t i = 0; i < 64000; ++i) {
            const auto value = static_cast<uint8_t>(screen->vram[i]);
            uint32_t shown = 0;
            for (unsigned c = 0; c < 3; ++c) {
                shown = (shown << 6) | static_cast<uint8_t>(screen->dac[value * 3u + c]);
            }
            wrong += shown != include.entries[include.numbers[i]] ? 1u : 0u;
            for (unsigned shift : {0u, 6u, 12u}) {
                const int64_t d = int64_t((shown >> shift) & 63) * 255 / 63 -
                                  int64_t((rgb[i] >> (shift / 6 * 8)) & 255);
                error += static_cast<uint64_t>(d * d);
            }
        }
        EXPECT_EQ(wrong, 0u) << context;
        EXPECT_LT(error / (64000 * 3), most) << context;
    }
}

// The viewer shows frame k of a sheet, found through the include's table of frames: every
// screen pixel is that frame's, the rest of the screen black.
TEST(Vga, AFrameOfASheetIsDrawnThroughTheTable) {
    ASSERT_TRUE(haveDosbox());
    const Picture sheet{96, 40, 0x20, colourful(96, 40, 60)};
    for (const auto& [options, frame, x, y, width, height] :
         std::vector<std::tuple<std::string, int, uint16_t, uint16_t, uint16_t, uint16_t>>{
             {"--frames=32x20", 4, 32, 20, 32, 20}, {"--frames-from=f.json", 1, 10, 5, 50, 30}}) {
        ScratchDir dir;
        writeFile(dir / "pic.tga", tga24(96, 40, 0x20, sheet.storedOrder()));
        writeFile(dir / "f.json", R"({"frames": [{"frame": {"x": 0, "y": 0, "w": 8, "h": 8}},
                                                 {"frame": {"x": 10, "y": 5, "w": 50, "h": 30}}]})");
        const RunResult run = runMorvidex(dir.path(), {options, "--equates", "pic.tga"});
        ASSERT_EQ(run.status, 0) << options << run.out;
        std::string failure;
        const auto screen = runExample(
            dir.path(), "view.asm",
            "-DINCLUDE='\"pic.inc\"' -DLABEL=pic -DFRAME=" + std::to_string(frame), failure);
        ASSERT_TRUE(screen) << options << ": " << failure;
        Picture part{width, height, 0x20, {}};
        for (uint32_t row = 0; row < height; ++row) {
            for (uint32_t column = 0; column < width; ++column) {
                part.rgb.push_back(sheet.rgb[(y + row) * 96u + x + column]);
            }
        }
        std::string first;
        EXPECT_EQ(countWrongPixels(*screen, part, first), 0u) << options << ": " << first;
    }
}

// Mode X: the planar include shown by examples/view-modex.asm, the four planes read back;
// screen pixel (x, y) is byte y * 80 + x / 4 of plane x mod 4. Widths 1 to 7 give planes
// without columns and planes of different lengths; a sheet's frames are planar each.
TEST(Vga, APlanarPictureShowsInModeX) {
    ASSERT_TRUE(haveDosbox());
    struct Case {
        uint16_t width, height;
        std::vector<std::string> options;
    };
    for (const Case& c : std::vector<Case>{{1, 3, {}},
                                           {2, 5, {}},
                                           {3, 4, {}},
                                           {5, 2, {}},
                                           {6, 6, {}},
                                           {7, 9, {}},
                                           {37, 11, {}},
                                           {320, 200, {}}}) {
        const Picture picture{c.width, c.height, 0x20, colourful(c.width, c.height, 40)};
        ScratchDir dir;
        writeFile(dir / "pic.tga", tga24(c.width, c.height, 0x20, picture.storedOrder()));
        const RunResult run = runMorvidex(dir.path(), {"--planar", "--equates", "pic.tga"});
        ASSERT_EQ(run.status, 0) << c.width << run.out;
        std::string failure;
        const auto dump = runExample(dir.path(), "view-modex.asm",
                                     "-DINCLUDE='\"pic.inc\"' -DLABEL=pic", failure, 4 * 19200);
        ASSERT_TRUE(dump) << c.width << ": " << failure;
        size_t wrong = 0;
        for (uint32_t y = 0; y < 240; ++y) {
            for (uint32_t x = 0; x < 320; ++x) {
                const auto value =
                    static_cast<uint8_t>(dump->vram[(x % 4) * 19200 + y * 80 + x / 4]);
                uint32_t shown = 0;
                for (unsigned ch = 0; ch < 3; ++ch) {
                    shown = (shown << 6) | static_cast<uint8_t>(dump->dac[value * 3u + ch]);
                }
                uint32_t expected = 0;
                if (x < c.width && y < c.height) {
                    const uint32_t rgb = picture.rgb[y * size_t{c.width} + x];
                    expected =
                        ((rgb >> 18) & 63) << 12 | ((rgb >> 10) & 63) << 6 | ((rgb >> 2) & 63);
                }
                wrong += shown != expected ? 1u : 0u;
            }
        }
        EXPECT_EQ(wrong, 0u) << c.width << "x" << c.height;
    }
}

// Sprites drawn over a patterned background at several places, from runs (the routine in
// examples/draw-runs.asm), by their compiled code (8086 and 386) and from rows with a test a
// pixel: every screen byte is the
// sprite's number where it is opaque, the background's where it is transparent. The sprites
// hold rows wholly transparent, spans and gaps longer than a run's byte, and frames.
TEST(Vga, SpritesDrawnFromRunsCoverOnlyTheirOpaquePixels) {
    ASSERT_TRUE(haveDosbox());
    std::vector<uint32_t> wide(300 * 3, 0);
    for (uint32_t x = 0; x < 300; ++x) {
        wide[x] = x < 280 ? 0xFF0000 : 0;                   // a span of 280
        wide[600 + x] = x < 20 || x >= 280 ? 0x00FF00 : 0;  // a gap of 260
    }
    // A span of 9 pixels of one colour, odd and so ended by a byte store.
    std::vector<uint32_t> odd(12 * 2, 0);
    for (uint32_t x = 1; x < 10; ++x) {
        odd[x] = 0x00FF00;
        odd[12 + x + 1] = x % 2 == 0 ? 0xFF0000 : 0x0000FF;
    }
    // Scattered pixels of 16 colours, half of them transparent: compiled code stores them
    // relative to DI (behind it as well as ahead), from byte registers, with DS on the screen.
    std::vector<uint32_t> scattered(32 * 32);
    uint32_t state = 11;
    for (uint32_t& pixel : scattered) {
        state = state * 1103515245u + 12345u;
        pixel = (state >> 16) % 2 == 0 ? 0 : 0x100000u * ((state >> 20) % 16 + 1) + 0x80;
    }
    const std::string arrow = readFile(sourceDir() / "examples" / "arrow.tga");
    struct Case {
        std::string name;
        std::string tga;
        std::vector<std::string> options;
        std::string label;
        std::vector<uint16_t> places;
    };
    const std::vector<Case> cases = {
        {"the arrow", arrow, {}, "pic", {0, 5 * 320 + 3, 100 * 320 + 151, 184 * 320 + 304}},
        {"long spans and gaps", tga24(300, 3, 0x20, wide), {}, "pic", {7, 60 * 320 + 11}},
        {"a span of 9", tga24(12, 2, 0x20, odd), {}, "pic", {0, 70 * 320 + 3}},
        {"scattered pixels", tga24(32, 32, 0x20, scattered), {}, "pic", {0, 40 * 320 + 77}},
        {"frame 2 of a sheet",
         tga24(96, 40, 0x20, colourful(96, 40, 30)),
         {"--frames=32x20"},
         "pic_2",
         {1, 150 * 320 + 201}},
    };
    for (const Case& c : cases) {
        for (const std::string form : {"RUNS", "ROWS", "COMPILED", "COMPILED386"}) {
            ScratchDir dir;
            writeFile(dir / "pic.tga", c.tga);
            std::vector<std::string> arguments = c.options;
            arguments.insert(arguments.end(), {"--no-palette", "pic.tga"});
            if (form == "RUNS") {
                arguments.insert(arguments.begin(), "--sprite=runs");
            } else if (form.starts_with("COMPILED")) {
                arguments.insert(arguments.begin(), "--sprite=compiled");
                if (form == "COMPILED386") {
                    arguments.insert(arguments.begin(), "--cpu=386");
                }
            }
            ASSERT_EQ(runMorvidex(dir.path(), arguments).status, 0) << c.name;
            // The sprite's numbers, from its plain raw bytes.
            std::vector<std::string> plain = c.options;
            plain.insert(plain.end(), {"--format=bin", "-o", "plain.bin", "pic.tga"});
            ASSERT_EQ(runMorvidex(dir.path(), plain).status, 0) << c.name;
            const std::string bytes = readFile(dir / "plain.bin");
            size_t at = 0;
            if (c.label != "pic") {  // frame k through the table of word offsets
                const size_t k = std::stoul(c.label.substr(4));
                at = wordAt(bytes, 2 * k);
            }
            const uint32_t width = wordAt(bytes, at), height = wordAt(bytes, at + 2);
            std::string places;
            for (uint16_t place : c.places) {
                places += (places.empty() ? "" : ",") + std::to_string(place);
            }
            std::string failure;
            const auto screen =
                runProgram(dir.path(), sourceDir() / "tests" / "asm" / "draw_sprite.asm",
                           "-D" + form.substr(0, form.find("386")) + " -DLABEL=" + c.label +
                               " -DINCLUDE='\"pic.inc\"' -DPLACES=" + places,
                           failure);
            ASSERT_TRUE(screen) << c.name << " " << form << ": " << failure;
            std::string expected(64000, '\0');
            for (size_t i = 0; i < expected.size(); ++i) {
                expected[i] = static_cast<char>(i & 0xFF);
            }
            for (uint16_t place : c.places) {
                for (uint32_t y = 0; y < height; ++y) {
                    for (uint32_t x = 0; x < width; ++x) {
                        const char number = bytes[at + 4 + y * width + x];
                        if (number != 0) {
                            expected[place + y * 320 + x] = number;
                        }
                    }
                }
            }
            EXPECT_TRUE(sameBytes(expected, screen->vram)) << c.name << " " << form;
        }
    }
}

// Mode X sprites: --planar runs drawn by examples/draw-runs-modex.asm and --planar compiled
// code, each at x of every remainder mod 4 over patterned planes read back through the read
// map: every byte of every plane is the sprite's where it is opaque, the pattern elsewhere.
TEST(Vga, PlanarSpritesDrawAtAnyXInModeX) {
    ASSERT_TRUE(haveDosbox());
    const std::string arrow = readFile(sourceDir() / "examples" / "arrow.tga");
    struct Case {
        std::string name;
        std::string tga;
    };
    std::vector<Case> cases = {{"the arrow", arrow}};
    for (const uint16_t width : {uint16_t{1}, uint16_t{3}, uint16_t{6}}) {
        std::vector<uint32_t> rgb = colourful(width, 5, 9);
        rgb[0] = 0;  // a transparent pixel among them
        cases.push_back({"width " + std::to_string(width), tga24(width, 5, 0x20, rgb)});
    }
    // Spans of one colour: each plane's rows are filled (rep stosw) by the compiled code.
    std::vector<uint32_t> spans(40 * 3, 0x00FF00);
    spans[45] = 0;
    cases.push_back({"spans of one colour", tga24(40, 3, 0x20, spans)});
    const std::vector<std::pair<uint16_t, uint16_t>> places = {
        {0, 0}, {13, 7}, {150, 100}, {303, 220}};
    std::string placeList;
    for (const auto& [x, y] : places) {
        placeList += (placeList.empty() ? "" : ",") + std::to_string(x) + "," + std::to_string(y);
    }
    for (const Case& c : cases) {
        for (const std::string form : {"RUNS", "COMPILED", "COMPILED386"}) {
            ScratchDir dir;
            writeFile(dir / "pic.tga", c.tga);
            std::vector<std::string> arguments = {"--planar", "--no-palette"};
            arguments.push_back(form == "RUNS" ? "--sprite=runs" : "--sprite=compiled");
            if (form == "COMPILED386") {
                arguments.push_back("--cpu=386");
            }
            arguments.push_back("pic.tga");
            ASSERT_EQ(runMorvidex(dir.path(), arguments).status, 0) << c.name;
            ASSERT_EQ(
                runMorvidex(dir.path(), {"--format=bin", "-o", "plain.bin", "pic.tga"}).status, 0);
            const std::string bytes = readFile(dir / "plain.bin");
            const uint32_t width = wordAt(bytes, 0);
            const uint32_t height = wordAt(bytes, 2);
            std::string failure;
            const auto dump =
                runProgram(dir.path(), sourceDir() / "tests" / "asm" / "draw_modex.asm",
                           "-D" + form.substr(0, form.find("386")) +
                               " -DLABEL=pic -DINCLUDE='\"pic.inc\"' -DPLACES=" + placeList,
                           failure, 4 * 19200);
            ASSERT_TRUE(dump) << c.name << " " << form << ": " << failure;
            std::string expected(4 * 19200, '\0');
            for (size_t p = 0; p < 4; ++p) {
                for (size_t i = 0; i < 19200; ++i) {
                    expected[p * 19200 + i] = static_cast<char>((i + 7 * p) & 0xFF);
                }
            }
            for (const auto& [x, y] : places) {
                for (uint32_t sy = 0; sy < height; ++sy) {
                    for (uint32_t sx = 0; sx < width; ++sx) {
                        const char number = bytes[4 + sy * width + sx];
                        const uint32_t X = x + sx, Y = y + sy;
                        if (number != 0) {
                            expected[(X % 4) * 19200 + Y * 80 + X / 4] = number;
                        }
                    }
                }
            }
            EXPECT_TRUE(sameBytes(expected, dump->vram)) << c.name << " " << form;
        }
    }
}

// examples/draw-runs-clip.asm draws exactly the part of a runs sprite inside the rectangle, at
// every edge and corner of the screen, wholly outside it and far away, in mode 13h and Mode X
// (320x240), and within a window of the screen: every screen byte is checked.
TEST(Vga, ClippedRunsDrawOnlyWhatLiesInsideTheRectangle) {
    ASSERT_TRUE(haveDosbox());
    const std::string arrow = readFile(sourceDir() / "examples" / "arrow.tga");
    std::vector<uint32_t> wide(300 * 2, 0);
    for (uint32_t x = 0; x < 300; ++x) {
        wide[x] = x < 280 ? 0xFF0000 + x % 200 : 0;  // a span of 280
        wide[300 + x] = x % 7 < 3 ? 0x00FF00 : 0;    // short spans and gaps
    }
    std::vector<uint32_t> narrow = colourful(3, 5, 9);
    narrow[4] = 0;
    struct Case {
        std::string name;
        std::string tga;
        bool modeX;
        std::string clip;  // left, top, right, bottom; empty for the screen
    };
    const std::vector<Case> cases = {
        {"the arrow", arrow, false, ""},
        {"the arrow in Mode X", arrow, true, ""},
        {"the arrow in a window", arrow, false, "37,21,250,123"},
        {"the arrow in a window in Mode X", arrow, true, "37,21,250,123"},
        {"a wide sprite", tga24(300, 2, 0x20, wide), false, ""},
        {"a wide sprite in Mode X", tga24(300, 2, 0x20, wide), true, ""},
        {"3 wide in Mode X", tga24(3, 5, 0x20, narrow), true, "5,0,318,240"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        writeFile(dir / "pic.tga", c.tga);
        std::vector<std::string> arguments = {"--sprite=runs", "--no-palette", "pic.tga"};
        if (c.modeX) {
            arguments.insert(arguments.begin(), "--planar");
        }
        ASSERT_EQ(runMorvidex(dir.path(), arguments).status, 0) << c.name;
        ASSERT_EQ(runMorvidex(dir.path(), {"--format=bin", "-o", "plain.bin", "pic.tga"}).status,
                  0);
        const std::string bytes = readFile(dir / "plain.bin");
        const int width = static_cast<int>(wordAt(bytes, 0));
        const int height = static_cast<int>(wordAt(bytes, 2));
        const int screenWidth = 320, screenHeight = c.modeX ? 240 : 200;
        int rect[4] = {0, 0, screenWidth, screenHeight};
        if (!c.clip.empty()) {
            std::sscanf(c.clip.c_str(), "%d,%d,%d,%d", &rect[0], &rect[1], &rect[2], &rect[3]);
        }
        // Each edge of the rectangle crossed, touched from either side and missed.
        std::vector<int> xs = {
            rect[0] - width, rect[0] - width + 1, rect[0] - 3, rect[0] + 1, (rect[0] + rect[2]) / 2,
            rect[2] - width, rect[2] - 3,         rect[2] - 1, rect[2]};
        std::vector<int> ys = {rect[1] - height, rect[1] - height + 1, rect[1] - 2, rect[1],
                               rect[3] - height, rect[3] - 2,          rect[3] - 1, rect[3]};
        std::vector<std::pair<int, int>> places = {
            {-16000, 40}, {16000, 40}, {40, -16000}, {40, 16000}};
        for (int x : xs) {
            for (int y : ys) {
                places.emplace_back(x, y);
            }
        }
        std::string placeList;
        for (const auto& [x, y] : places) {
            placeList +=
                (placeList.empty() ? "" : ",") + std::to_string(x) + "," + std::to_string(y);
        }
        std::string defines = "-DLABEL=pic -DINCLUDE='\"pic.inc\"' -DPLACES=" + placeList;
        defines += c.modeX ? " -DMODEX" : "";
        defines += c.clip.empty() ? "" : " -DCLIP=" + c.clip;
        const size_t screenBytes = c.modeX ? 4 * 19200 : 64000;
        std::string failure;
        const auto screen =
            runProgram(dir.path(), sourceDir() / "tests" / "asm" / "draw_clipped.asm", defines,
                       failure, screenBytes);
        ASSERT_TRUE(screen) << c.name << ": " << failure;
        std::string expected(screenBytes, '\0');
        auto at = [&](int x, int y) -> char& {
            return c.modeX ? expected[static_cast<size_t>((x % 4) * 19200 + y * 80 + x / 4)]
                           : expected[static_cast<size_t>(y * 320 + x)];
        };
        for (int y = 0; y < screenHeight; ++y) {
            for (int x = 0; x < screenWidth; ++x) {
                at(x, y) = static_cast<char>(c.modeX ? (y * 80 + x / 4 + 7 * (x % 4)) & 0xFF
                                                     : (y * 320 + x) & 0xFF);
            }
        }
        for (const auto& [px, py] : places) {
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const char number = bytes[static_cast<size_t>(4 + y * width + x)];
                    const int sx = px + x, sy = py + y;
                    if (number != 0 && sx >= rect[0] && sx < rect[2] && sy >= rect[1] &&
                        sy < rect[3]) {
                        at(sx, sy) = number;
                    }
                }
            }
        }
        EXPECT_TRUE(sameBytes(expected, screen->vram)) << c.name;
    }
}

// Trimmed sheets as Aseprite (its hash export) and TexturePacker (its array export, frames
// 1 and 3 stored turned) write them, drawn in DOSBox: each frame at its cell's place plus its
// offset from NAME_offsets is the untrimmed sheet's cell, every screen byte, in mode 13h (rows,
// runs, compiled) and Mode X (runs, compiled); the mirrored frames at NAME_mirror_offsets are
// the mirrored cells; with --untrim each frame at the cell's place is the cell.
TEST(Vga, TrimmedFramesDrawnAtTheirOffsetsAreTheCells) {
    ASSERT_TRUE(haveDosbox());
    constexpr int kCells = 4, kCellWidth = 12, kCellHeight = 10;
    // Cell k's pixel (0xAARRGGBB), 0 where transparent: a shape at a place of its own, with a
    // hole. The palette both are numbered by has black at entries past 0, so that transparent
    // pixels are told by their alpha.
    auto cell = [](int k, int x, int y) -> uint32_t {
        const bool inside = x >= k + 1 && x < k + 7 && y >= 1 + k % 3 && y < 7 + k % 2;
        if (!inside || (x == k + 3 && y == 4)) {
            return 0;
        }
        const uint32_t c = 1 + static_cast<uint32_t>(x * 7 + y * 3 + k * 11) % 40;
        return 0xFF000000u | (c * 6) << 16 | (255 - c * 5) << 8 | (c * 3 + 10);
    };
    std::vector<uint32_t> grid(kCells * kCellWidth * kCellHeight);
    for (int k = 0; k < kCells; ++k) {
        for (int y = 0; y < kCellHeight; ++y) {
            for (int x = 0; x < kCellWidth; ++x) {
                grid[static_cast<size_t>(y * kCells * kCellWidth + k * kCellWidth + x)] =
                    cell(k, x, y);
            }
        }
    }
    // Each cell's trimmed box, and the two packers' sheets and frame data.
    struct Box {
        int x, y, w, h;
    };
    std::vector<Box> boxes;
    for (int k = 0; k < kCells; ++k) {
        Box box{kCellWidth, kCellHeight, 0, 0};
        int right = 0, bottom = 0;
        for (int y = 0; y < kCellHeight; ++y) {
            for (int x = 0; x < kCellWidth; ++x) {
                if (cell(k, x, y) != 0) {
                    box.x = std::min(box.x, x);
                    box.y = std::min(box.y, y);
                    right = std::max(right, x + 1);
                    bottom = std::max(bottom, y + 1);
                }
            }
        }
        box.w = right - box.x;
        box.h = bottom - box.y;
        boxes.push_back(box);
    }
    struct Packed {
        std::string name;
        std::string tga;
        std::string json;
    };
    std::vector<Packed> packers;
    for (const bool texturePacker : {false, true}) {
        int columns = 0;
        for (int k = 0; k < kCells; ++k) {
            const Box& b = boxes[static_cast<size_t>(k)];
            columns += texturePacker && k % 2 == 1 ? b.h : b.w;
        }
        constexpr int kSheetRows = 8;  // past every frame's rows, turned or not
        std::vector<uint32_t> rgb(static_cast<size_t>(columns * kSheetRows), 0);
        std::string frames;
        int at = 0;
        for (int k = 0; k < kCells; ++k) {
            const Box& b = boxes[static_cast<size_t>(k)];
            const bool turned = texturePacker && k % 2 == 1;
            for (int y = 0; y < b.h; ++y) {
                for (int x = 0; x < b.w; ++x) {
                    // Turned a quarter clockwise: shown (x, y) at column h - 1 - y, row x.
                    const int column = turned ? at + b.h - 1 - y : at + x;
                    const int row = turned ? x : y;
                    rgb[static_cast<size_t>(row * columns + column)] = cell(k, b.x + x, b.y + y);
                }
            }
            const std::string rect = "{\"x\":" + std::to_string(at) +
                                     ",\"y\":0,\"w\":" + std::to_string(b.w) +
                                     ",\"h\":" + std::to_string(b.h) + "}";
            const std::string source =
                "{\"x\":" + std::to_string(b.x) + ",\"y\":" + std::to_string(b.y) +
                ",\"w\":" + std::to_string(b.w) + ",\"h\":" + std::to_string(b.h) + "}";
            const std::string size = "{\"w\":" + std::to_string(kCellWidth) +
                                     ",\"h\":" + std::to_string(kCellHeight) + "}";
            frames +=
                (k == 0 ? "" : ",\n") +
                (texturePacker
                     ? "{\n\t\"filename\": \"walk_" + std::to_string(k) + ".png\",\n\t\"frame\": " +
                           rect + ",\n\t\"rotated\": " + (turned ? "true" : "false") +
                           ",\n\t\"trimmed\": true,\n\t\"spriteSourceSize\": " + source +
                           ",\n\t\"sourceSize\": " + size +
                           ",\n\t\"pivot\": {\"x\":0.5,\"y\":0.5}\n}"
                     : "   \"walk " + std::to_string(k) + ".aseprite\": {\n    \"frame\": " + rect +
                           ",\n    \"rotated\": false,\n    \"trimmed\": true,\n"
                           "    \"spriteSourceSize\": " +
                           source + ",\n    \"sourceSize\": " + size +
                           ",\n    \"duration\": 100\n   }");
            at += turned ? b.h : b.w;
        }
        const std::string json =
            texturePacker
                ? "{\"frames\": [\n" + frames +
                      "],\n\"meta\": {\n\t\"app\": \"https://www.codeandweb.com/texturepacker\",\n"
                      "\t\"version\": \"1.1\",\n\t\"image\": \"sheet.png\",\n\t\"scale\": "
                      "\"1\"\n}\n}\n"
                : "{ \"frames\": {\n" + frames +
                      "\n },\n \"meta\": {\n  \"app\": \"https://www.aseprite.org/\",\n"
                      "  \"version\": \"1.3.7\",\n  \"frameTags\": [\n   { \"name\": \"walk\", "
                      "\"from\": 0, \"to\": 3, \"direction\": \"forward\" }\n  ],\n"
                      "  \"slices\": [\n  ]\n }\n}\n";
        packers.push_back({texturePacker ? "TexturePacker" : "Aseprite",
                           tga32(static_cast<uint16_t>(columns), kSheetRows, 0x20, rgb), json});
    }
    struct Form {
        std::string name;
        std::vector<std::string> options;
        bool modeX;
    };
    const std::vector<Form> forms = {
        {"ROWS", {}, false},
        {"RUNS", {"--sprite=runs"}, false},
        {"COMPILED", {"--sprite=compiled"}, false},
        {"RUNS", {"--planar", "--sprite=runs"}, true},
        {"COMPILED", {"--planar", "--sprite=compiled"}, true},
    };
    constexpr int kMirrorRows = 100;  // the mirrored frames are drawn this much lower
    std::vector<std::pair<int, int>> places;
    std::string placeList;
    for (int k = 0; k < kCells; ++k) {
        places.emplace_back(21 + 29 * k, 30 + 3 * k);
        placeList += (k == 0 ? "" : ",") + std::to_string(places.back().first) + "," +
                     std::to_string(places.back().second);
    }
    for (const Packed& packer : packers) {
        for (const Form& form : forms) {
            for (const bool untrim : {false, true}) {
                const std::string name = packer.name + " " + form.name +
                                         (form.modeX ? " in Mode X" : "") +
                                         (untrim ? " --untrim" : "");
                ScratchDir dir;
                writeFile(dir / "grid.tga", tga32(kCells * kCellWidth, kCellHeight, 0x20, grid));
                writeFile(dir / "sheet.tga", packer.tga);
                writeFile(dir / "sheet.json", packer.json);
                // One palette numbers both, so that the cells' numbers are the frames'.
                ASSERT_EQ(
                    runMorvidex(dir.path(), {"--frames=12x10", "--format=bin",
                                             "--write-palette=p.pal", "-o", "grid.bin", "grid.tga"})
                        .status,
                    0);
                std::vector<std::string> arguments = form.options;
                arguments.insert(arguments.end(), {"--palette=p.pal", "--mirror", "--no-palette",
                                                   "--frames-from=auto", "sheet.tga"});
                if (untrim) {
                    arguments.insert(arguments.begin(), "--untrim");
                }
                const RunResult run = runMorvidex(dir.path(), arguments);
                ASSERT_EQ(run.status, 0) << name << run.out;
                const std::string bytes = readFile(dir / "grid.bin");
                std::string defines =
                    "-D" + form.name +
                    " -DLABEL=sheet -DINCLUDE='\"sheet.inc\"' -DPLACES=" + placeList +
                    " -DMIRROR=" + std::to_string(kMirrorRows);
                defines += form.modeX ? " -DMODEX" : "";
                defines += untrim ? "" : " -DOFFSETS";
                const size_t screenBytes = form.modeX ? 4 * 19200 : 64000;
                std::string failure;
                const auto screen =
                    runProgram(dir.path(), sourceDir() / "tests" / "asm" / "draw_frames.asm",
                               defines, failure, screenBytes);
                ASSERT_TRUE(screen) << name << ": " << failure;
                std::string expected(screenBytes, '\0');
                auto at = [&](int x, int y) -> char& {
                    return form.modeX
                               ? expected[static_cast<size_t>((x % 4) * 19200 + y * 80 + x / 4)]
                               : expected[static_cast<size_t>(y * 320 + x)];
                };
                for (int y = 0; y < (form.modeX ? 240 : 200); ++y) {
                    for (int x = 0; x < 320; ++x) {
                        at(x, y) = static_cast<char>(form.modeX ? (y * 80 + x / 4 + 7 * (x % 4))
                                                                : y * 320 + x);
                    }
                }
                for (int k = 0; k < kCells; ++k) {
                    const size_t frame = wordAt(bytes, static_cast<size_t>(2 * k)) + 4;
                    for (int y = 0; y < kCellHeight; ++y) {
                        for (int x = 0; x < kCellWidth; ++x) {
                            const char number =
                                bytes[frame + static_cast<size_t>(y * kCellWidth + x)];
                            if (number != 0) {
                                const auto [px, py] = places[static_cast<size_t>(k)];
                                at(px + x, py + y) = number;
                                at(px + kCellWidth - 1 - x, py + kMirrorRows + y) = number;
                            }
                        }
                    }
                }
                EXPECT_TRUE(sameBytes(expected, screen->vram)) << name;
            }
        }
    }
}

// A level of 7x5 tiles, kMapWidth x kMapHeight of them: each cell one of `tiles` base tiles
// (`base(t, x, y)`, 0xRRGGBB), chosen and mirrored either way at random from `seed`.
template <typename Base>
std::vector<uint32_t> mirroredLevel(int mapWidth, int mapHeight, int tiles, uint32_t seed,
                                    Base base) {
    constexpr int kTileWidth = 7, kTileHeight = 5;
    const int width = kTileWidth * mapWidth;
    std::vector<uint32_t> level(static_cast<size_t>(width * kTileHeight * mapHeight));
    for (int cy = 0; cy < mapHeight; ++cy) {
        for (int cx = 0; cx < mapWidth; ++cx) {
            seed = seed * 1103515245u + 12345u;
            const int t = static_cast<int>(seed >> 16) % tiles;
            const bool h = (seed >> 8) & 1, v = (seed >> 9) & 1;
            for (int y = 0; y < kTileHeight; ++y) {
                for (int x = 0; x < kTileWidth; ++x) {
                    level[static_cast<size_t>((cy * kTileHeight + y) * width + cx * kTileWidth +
                                              x)] =
                        base(t, h ? kTileWidth - 1 - x : x, v ? kTileHeight - 1 - y : y);
                }
            }
        }
    }
    return level;
}

// A level of 7x5 tiles placed mirrored every way, cut with each --tile-flips (and none) and
// redrawn in DOSBox from its tile set and map by examples/draw-tile.asm: every screen byte of
// the 315x200 level is the level's own, and the tile count is the number of distinct tiles up
// to the flips counted, found here independently.
TEST(Vga, LevelsRedrawFromTheirTilesAndMapsWithEveryFlip) {
    ASSERT_TRUE(haveDosbox());
    constexpr int kTileWidth = 7, kTileHeight = 5, kMapWidth = 45, kMapHeight = 40;
    constexpr int kWidth = kTileWidth * kMapWidth, kHeight = kTileHeight * kMapHeight;
    // Base tile t's pixel: one of 20 colours, or black.
    auto base = [](int t, int x, int y) -> uint32_t {
        const uint32_t c = static_cast<uint32_t>((t * 31 + x * 7 + y * 13 + x * y * t) % 21);
        return c == 0 ? 0 : (c * 12) << 16 | (250 - c * 11) << 8 | (c * 5 + 30);
    };
    const std::vector<uint32_t> level = mirroredLevel(kMapWidth, kMapHeight, 6, 12345, base);
    // The distinct tiles up to the flips counted, each cell's pixels as text.
    auto distinct = [&](bool countH, bool countV) {
        std::set<std::string> kept;
        for (int cy = 0; cy < kMapHeight; ++cy) {
            for (int cx = 0; cx < kMapWidth; ++cx) {
                std::set<std::string> forms;
                for (int f = 0; f < 4; ++f) {
                    const bool h = f & 1, v = f & 2;
                    if ((h && !countH) || (v && !countV)) {
                        continue;
                    }
                    std::string text;
                    for (int y = 0; y < kTileHeight; ++y) {
                        for (int x = 0; x < kTileWidth; ++x) {
                            const int sx = h ? kTileWidth - 1 - x : x;
                            const int sy = v ? kTileHeight - 1 - y : y;
                            text += std::to_string(level[static_cast<size_t>(
                                        (cy * kTileHeight + sy) * kWidth + cx * kTileWidth + sx)]) +
                                    ",";
                        }
                    }
                    forms.insert(text);
                }
                kept.insert(*forms.begin());  // one name for the tile and its mirrors
            }
        }
        return kept.size();
    };
    for (const std::string flips : {"", "h", "v", "hv"}) {
        ScratchDir dir;
        writeFile(dir / "lvl.tga", tga24(kWidth, kHeight, 0x20, level));
        std::vector<std::string> arguments = {"--tiles=7x5", "--equates", "--no-palette",
                                              "lvl.tga"};
        if (!flips.empty()) {
            arguments.insert(arguments.begin(), "--tile-flips=" + flips);
        }
        const RunResult run = runMorvidex(dir.path(), arguments);
        ASSERT_EQ(run.status, 0) << flips << run.out;
        const std::string include = readFile(dir / "lvl.inc");
        const size_t tiles =
            distinct(flips.find('h') != std::string::npos, flips.find('v') != std::string::npos);
        EXPECT_NE(include.find("lvl_tiles equ " + std::to_string(tiles) + "\r\n"),
                  std::string::npos)
            << flips;
        ASSERT_EQ(runMorvidex(dir.path(), {"--format=bin", "-o", "plain.bin", "lvl.tga"}).status,
                  0);
        const std::string plain = readFile(dir / "plain.bin");
        std::string failure;
        const auto screen = runProgram(
            dir.path(), sourceDir() / "tests" / "asm" / "draw_level.asm",
            std::string(flips.empty() ? "" : "-DWORDS ") + "-DLABEL=lvl -DINCLUDE='\"lvl.inc\"'",
            failure);
        ASSERT_TRUE(screen) << flips << ": " << failure;
        std::string expected(64000, '\0');
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                expected[static_cast<size_t>(y * 320 + x)] =
                    x < kWidth ? plain[static_cast<size_t>(4 + y * kWidth + x)]
                               : static_cast<char>(y * 320 + x);
            }
        }
        EXPECT_TRUE(sameBytes(expected, screen->vram)) << "--tile-flips=" << flips;
    }
}

// examples/draw-map.asm draws a window of a level larger than the screen, scrolled to any
// pixel across and any row of tiles down, mirrored tiles as their entries say: every byte of
// the screen is the level's pixel there inside the window and the pattern outside it.
TEST(Vga, MapsScrollToAnyPixelAcross) {
    ASSERT_TRUE(haveDosbox());
    constexpr int kTileWidth = 7, kTileHeight = 5, kMapWidth = 60, kMapHeight = 50;
    constexpr int kWidth = kTileWidth * kMapWidth, kHeight = kTileHeight * kMapHeight;
    auto base = [](int t, int x, int y) -> uint32_t {
        const uint32_t c = static_cast<uint32_t>((t * 29 + x * 5 + y * 11 + x * y) % 23);
        return c == 0 ? 0 : (c * 11) << 16 | (240 - c * 9) << 8 | (c * 7 + 20);
    };
    const std::vector<uint32_t> level = mirroredLevel(kMapWidth, kMapHeight, 5, 99, base);
    struct Case {
        std::string name;
        std::string flips;  // --tile-flips, or none (a map of bytes)
        int scrollX, scrollY;
        std::vector<int> view;  // x, y, width, height; empty for the screen
    };
    const std::vector<Case> cases = {
        {"at the origin", "hv", 0, 0, {}},
        {"mid-tile across", "hv", 37, 3, {}},
        {"to the far edge", "hv", kWidth - 320, kMapHeight - 40, {}},
        {"in a window", "hv", 61, 7, {13, 10, 250, 150}},
        {"bytes, mid-tile", "", 9, 1, {3, 5, 301, 190}},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        writeFile(dir / "lvl.tga", tga24(kWidth, kHeight, 0x20, level));
        std::vector<std::string> arguments = {"--tiles=7x5", "--equates", "--no-palette",
                                              "lvl.tga"};
        if (!c.flips.empty()) {
            arguments.insert(arguments.begin(), "--tile-flips=" + c.flips);
        }
        ASSERT_EQ(runMorvidex(dir.path(), arguments).status, 0) << c.name;
        ASSERT_EQ(runMorvidex(dir.path(), {"--format=bin", "-o", "plain.bin", "lvl.tga"}).status,
                  0);
        const std::string plain = readFile(dir / "plain.bin");
        const std::vector<int> view = c.view.empty() ? std::vector<int>{0, 0, 320, 200} : c.view;
        std::string defines =
            "-DLABEL=lvl -DINCLUDE='\"lvl.inc\"' -DSCROLL_X=" + std::to_string(c.scrollX) +
            " -DSCROLL_Y=" + std::to_string(c.scrollY);
        defines += c.flips.empty() ? "" : " -DWORDS";
        if (!c.view.empty()) {
            defines += " -DVIEW=" + std::to_string(view[0]) + "," + std::to_string(view[1]) + "," +
                       std::to_string(view[2]) + "," + std::to_string(view[3]);
        }
        std::string failure;
        const auto screen = runProgram(
            dir.path(), sourceDir() / "tests" / "asm" / "draw_scrolled.asm", defines, failure);
        ASSERT_TRUE(screen) << c.name << ": " << failure;
        std::string expected(64000, '\0');
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                const bool inside =
                    x >= view[0] && x < view[0] + view[2] && y >= view[1] && y < view[1] + view[3];
                const int lx = c.scrollX + x - view[0], ly = c.scrollY * kTileHeight + y - view[1];
                expected[static_cast<size_t>(y * 320 + x)] =
                    inside ? plain[static_cast<size_t>(4 + ly * kWidth + lx)]
                           : static_cast<char>(y * 320 + x);
            }
        }
        EXPECT_TRUE(sameBytes(expected, screen->vram)) << c.name;
    }
    // Mode X, from planar tiles, whole tiles across: 7 pixels wide, so each cell starts on
    // another plane.
    for (const auto& [scrollX, scrollY, view] : std::vector<std::tuple<int, int, std::vector<int>>>{
             {0, 0, {0, 0, 315, 240}}, {7 * 13, 4, {5, 3, 294, 230}}}) {
        ScratchDir dir;
        writeFile(dir / "lvl.tga", tga24(kWidth, kHeight, 0x20, level));
        ASSERT_EQ(runMorvidex(dir.path(),
                              {"--tiles=7x5", "--planar", "--equates", "--no-palette", "lvl.tga"})
                      .status,
                  0);
        ASSERT_EQ(runMorvidex(dir.path(), {"--format=bin", "-o", "plain.bin", "lvl.tga"}).status,
                  0);
        const std::string plain = readFile(dir / "plain.bin");
        std::string failure;
        const auto screen = runProgram(
            dir.path(), sourceDir() / "tests" / "asm" / "draw_scrolled.asm",
            "-DMODEX -DLABEL=lvl -DINCLUDE='\"lvl.inc\"' -DSCROLL_X=" + std::to_string(scrollX) +
                " -DSCROLL_Y=" + std::to_string(scrollY) + " -DVIEW=" + std::to_string(view[0]) +
                "," + std::to_string(view[1]) + "," + std::to_string(view[2]) + "," +
                std::to_string(view[3]),
            failure, 4 * 19200);
        ASSERT_TRUE(screen) << "Mode X " << scrollX << ": " << failure;
        std::string expected(4 * 19200, '\0');
        for (int y = 0; y < 240; ++y) {
            for (int x = 0; x < 320; ++x) {
                const bool inside =
                    x >= view[0] && x < view[0] + view[2] && y >= view[1] && y < view[1] + view[3];
                const int lx = scrollX + x - view[0], ly = scrollY * kTileHeight + y - view[1];
                expected[static_cast<size_t>((x % 4) * 19200 + y * 80 + x / 4)] =
                    inside ? plain[static_cast<size_t>(4 + ly * kWidth + lx)]
                           : static_cast<char>(y * 80 + x / 4 + 7 * (x % 4));
            }
        }
        EXPECT_TRUE(sameBytes(expected, screen->vram)) << "Mode X at " << scrollX;
    }
}

// scripts/preview --scale writes the picture's part of the screen, each pixel K x K, and says
// when the viewer is more than a .COM may hold on DOS.
TEST(Vga, ThePreviewScalesAndSaysWhatDosCannotHold) {
    ASSERT_TRUE(haveDosbox());
    ScratchDir dir;
    writeFile(dir / "tall.tga", tga24(320, 210, 0, colourful(320, 210, 40)));
    // The preview of the built converter (else scripts/run would build one of its own).
    const std::string preview =
        "MORVIDEX='" MORVIDEX_BINARY "' '" + (sourceDir() / "scripts" / "preview").string() + "'";
    const std::string command = "cd '" + dir.path().string() + "' && " + preview + " '" +
                                (sourceDir() / "examples" / "arrow.tga").string() +
                                "' --png big.png --scale=4 > log 2>&1 && " + preview +
                                " tall.tga --png tall.png >> log 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << readFile(dir / "log");
    const std::string png = readFile(dir / "big.png");
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\0\x40\0\0\0\x40", 8));  // 64 x 64
    EXPECT_NE(readFile(dir / "log").find("more than the 65,280 bytes a .COM may hold on DOS"),
              std::string::npos)
        << readFile(dir / "log");
}

TEST(Vga, ADamagedIncludeIsSeen) {
    ASSERT_TRUE(haveDosbox());
    const std::string arrow = readFile(sourceDir() / "examples" / "arrow.tga");
    const Picture picture = *pictureFromRaw24(arrow);
    struct Damage {
        const char* name;
        std::string from, to;
    };
    const std::vector<Damage> damages = {
        {"a wrong palette entry", "db 00ah,00fh,039h ; 1", "db 00ah,00fh,038h ; 1"},
        {"a row shifted by one pixel", " db 12,12,0,", " db 0,12,12,"},
    };
    for (const Damage& damage : damages) {
        ScratchDir dir;
        writeFile(dir / "pic.tga", arrow);
        ASSERT_EQ(runMorvidex(dir.path(), {"--equates", "pic.tga"}).status, 0);
        std::string include = readFile(dir / "pic.inc");
        const size_t at = include.find(damage.from);
        ASSERT_NE(at, std::string::npos) << damage.name;
        include.replace(at, damage.from.size(), damage.to);
        writeFile(dir / "pic.inc", include);
        std::string failure;
        const auto screen = showOnVga(dir.path(), failure);
        ASSERT_TRUE(screen) << damage.name << ": " << failure;
        std::string first;
        EXPECT_GT(countWrongPixels(*screen, picture, first), 0u) << damage.name;
    }
}

// The example game as shipped: make builds it from its art and palette (which it leaves as
// they are), and in DOSBox it draws its scene: the sky, a level of tiles and a map drawn by
// draw-map.asm, equal to levels/sky.png; the ground in the lower half, and the walker's fourth
// frame where his walk ends (x 178, y 160), over the ground where he is transparent.
TEST(Vga, TheExampleGameDrawsItsScene) {
    ASSERT_TRUE(haveDosbox());
    ScratchDir dir;
    const fs::path game = sourceDir() / "examples" / "game";
    for (const char* name : {"Makefile", "game.asm", "game.pal", "art", "sheets", "levels"}) {
        fs::copy(game / name, dir / name, fs::copy_options::recursive);
    }
    const std::string make = "cd '" + dir.path().string() + "' && make MORVIDEX='" +
                             MORVIDEX_BINARY + "' EXAMPLES='" +
                             (sourceDir() / "examples").string() + "' >make.log 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0) << readFile(dir / "make.log");
    ASSERT_TRUE(fs::exists(dir / "build" / "game.com"));
    EXPECT_TRUE(sameBytes(readFile(game / "game.pal"), readFile(dir / "game.pal")))
        << "the shipped palette holds every colour of the art";
    std::string failure;
    const auto screen = runExample(dir.path(), "game.asm", "", failure);
    ASSERT_TRUE(screen) << failure;

    uint32_t width = 0, height = 0;
    const std::vector<uint32_t> ground =
        argbOfPng(readFile(game / "art" / "ground.png"), width, height);
    ASSERT_EQ(width, 320u);
    ASSERT_EQ(height, 100u);
    const std::vector<uint32_t> walker =
        argbOfPng(readFile(game / "sheets" / "walker.png"), width, height);
    ASSERT_EQ(width, 64u);
    const std::vector<uint32_t> sky =
        argbOfPng(readFile(game / "levels" / "sky.png"), width, height);
    ASSERT_EQ(width, 320u);
    ASSERT_EQ(height, 100u);
    Picture scene{320, 200, 0x20, std::vector<uint32_t>(320 * 200, 0)};
    for (size_t i = 0; i < sky.size(); ++i) {
        scene.rgb[i] = sky[i] & 0xFFFFFF;
    }
    for (size_t i = 0; i < ground.size(); ++i) {
        scene.rgb[320 * 100 + i] = ground[i] & 0xFFFFFF;
    }
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 16; ++x) {
            const uint32_t pixel = walker[y * 64 + 3 * 16 + x];
            if (pixel >> 24 != 0) {
                scene.rgb[(160 + y) * 320 + 178 + x] = pixel & 0xFFFFFF;
            }
        }
    }
    std::string first;
    EXPECT_EQ(countWrongPixels(*screen, scene, first), 0u) << first;
}

// scripts/preview shows every form the converter writes for the assemblers: a sheet's frames
// laid out a pixel apart (planar ones from multiples of 4), as rows, runs and compiled code,
// in mode 13h and in Mode X; one frame alone with --frame; what does not fit named and left
// out; and forms it cannot show refused with a clear line.
TEST(Vga, ThePreviewShowsEveryForm) {
    ASSERT_TRUE(haveDosbox());
    ScratchDir dir;
    const Picture sheet{80, 60, 0x20, colourful(80, 60, 50)};
    writeFile(dir / "sheet.tga", tga24(80, 60, 0x20, sheet.storedOrder()));
    writeFile(dir / "wide.tga", tga24(161, 201, 0x20, colourful(161, 201, 20)));
    // The preview of the built converter (else scripts/run would build one of its own).
    const std::string preview =
        "MORVIDEX='" MORVIDEX_BINARY "' '" + (sourceDir() / "scripts" / "preview").string() + "'";
    auto run = [&](const std::string& arguments) {
        const std::string command = "cd '" + dir.path().string() + "' && " + preview + " " +
                                    arguments + " --png shown.png > log 2>&1";
        return std::system(command.c_str());
    };
    // Frame k of the sheet (40x30 each, two a row) at its place, scaled by `scale`, within
    // a screen `width` x `height` with black elsewhere, as the 6-bit DAC widens to 8 bits.
    auto expected = [&](const std::vector<std::pair<uint32_t, uint32_t>>& places,
                        const std::vector<uint32_t>& frames, uint32_t width, uint32_t height) {
        std::vector<uint32_t> screen(size_t{width} * height, 0);
        for (size_t i = 0; i < frames.size(); ++i) {
            const uint32_t left = frames[i] % 2 * 40, top = frames[i] / 2 * 30;
            for (uint32_t y = 0; y < 30; ++y) {
                for (uint32_t x = 0; x < 40; ++x) {
                    uint32_t rgb = sheet.rgb[(top + y) * 80 + left + x], shown = 0;
                    for (int shift : {16, 8, 0}) {
                        const uint32_t v = (rgb >> shift & 0xFF) >> 2;
                        shown = shown << 8 | (v << 2 | v >> 4);
                    }
                    screen[(places[i].second + y) * width + places[i].first + x] = shown;
                }
            }
        }
        return screen;
    };
    const std::vector<std::pair<uint32_t, uint32_t>> laidOut = {{0, 0}, {41, 0}, {82, 0}, {123, 0}};
    const std::vector<std::pair<uint32_t, uint32_t>> planarLaidOut = {
        {0, 0}, {44, 0}, {88, 0}, {132, 0}};
    for (const std::string planar : {"", " --planar"}) {
        for (const std::string form : {"", " --sprite=runs", " --sprite=compiled"}) {
            const std::string arguments = "sheet.tga --frames=40x30" + planar + form;
            ASSERT_EQ(run(arguments), 0) << arguments << ": " << readFile(dir / "log");
            uint32_t width = 0, height = 0;
            std::vector<uint32_t> shown = argbOfPng(readFile(dir / "shown.png"), width, height);
            for (uint32_t& pixel : shown) {
                pixel &= 0xFFFFFF;
            }
            const bool modeX = !planar.empty();
            ASSERT_EQ(width, 320u) << arguments;
            ASSERT_EQ(height, modeX ? 240u : 200u) << arguments;
            EXPECT_EQ(shown, expected(modeX ? planarLaidOut : laidOut, {0, 1, 2, 3}, 320, height))
                << arguments;
        }
    }
    ASSERT_EQ(run("sheet.tga --frames=40x30 --sprite=runs --frame=2 --scale=2"), 0)
        << readFile(dir / "log");
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> shown = argbOfPng(readFile(dir / "shown.png"), width, height);
    ASSERT_EQ(width, 80u);
    ASSERT_EQ(height, 60u);
    const std::vector<uint32_t> one = expected({{0, 0}}, {2}, 40, 30);
    size_t wrong = 0;
    for (uint32_t y = 0; y < 60; ++y) {
        for (uint32_t x = 0; x < 80; ++x) {
            wrong += (shown[y * 80 + x] & 0xFFFFFF) != one[y / 2 * 40 + x / 2] ? 1u : 0u;
        }
    }
    EXPECT_EQ(wrong, 0u) << "frame 2 alone, each pixel 2 x 2";

    // Three frames of 161x67, one a row: the third row would end below the screen.
    ASSERT_EQ(run("wide.tga --frames=161x67"), 0) << readFile(dir / "log");
    EXPECT_EQ(readFile(dir / "log"),
              "scripts/preview: frame 2 does not fit on the screen after the frames before it: "
              "not shown (--frame=N shows one frame alone)\nwrote shown.png\n");
    struct Refusal {
        std::string arguments;
        std::string line;
    };
    for (const Refusal& refusal : std::vector<Refusal>{
             {"sheet.tga --format=c",
              "scripts/preview: --format=c writes no assembler include, so there is nothing to "
              "show\n"},
             {"sheet.tga --frame=1", "scripts/preview: --frame needs --frames or --frames-from\n"},
             {"sheet.tga --frames=40x30 --frame=4",
              "scripts/preview: there is no frame 4: the sheet has 4 (0 to 3)\n"},
         }) {
        EXPECT_NE(run(refusal.arguments), 0) << refusal.arguments;
        EXPECT_EQ(readFile(dir / "log"), refusal.line) << refusal.arguments;
    }
}

// A 320x200 title packed (--pack) fits in one .COM with examples/view.asm, which unpacks it
// with the shipped routine and shows every pixel of it.
TEST(Vga, APackedTitleFitsOneComWithItsViewer) {
    ASSERT_TRUE(haveDosbox());
    // Bands of 12 colours, and a square of noise in 40 more.
    std::minstd_rand random(4);
    Picture title{320, 200, 0x20, {}};
    for (uint32_t y = 0; y < 200; ++y) {
        for (uint32_t x = 0; x < 320; ++x) {
            const bool noisy = x >= 100 && x < 164 && y >= 60 && y < 124;
            const uint32_t band = (x / 24 + y / 17) % 12;
            title.rgb.push_back(noisy
                                    ? (static_cast<uint32_t>(random() % 40) * 0x050301u + 0x200000u)
                                    : band * 0x141008u + 0x040404u);
        }
    }
    for (const std::string format : {"rle", "lzsa1", "zx0"}) {
        ScratchDir dir;
        writeFile(dir / "pic.tga", tga24(320, 200, 0x20, title.storedOrder()));
        const RunResult run = runMorvidex(dir.path(), {"--equates", "--pack=" + format, "pic.tga"});
        ASSERT_EQ(run.status, 0) << format << run.out;
        std::string failure;
        const auto screen =
            runExample(dir.path(), "view.asm",
                       "-DINCLUDE='\"pic.inc\"' -DLABEL=pic -DUNPACK=un" + format, failure);
        ASSERT_TRUE(screen) << format << ": " << failure;
        EXPECT_LE(fs::file_size(dir / "VIEW.COM"), 65280u) << format;
        std::string first;
        EXPECT_EQ(countWrongPixels(*screen, title, first), 0u) << format << ": " << first;
    }
}

}  // namespace
}  // namespace morvidex::test
