// Reading GIF files (through giflib): an animated GIF's images, composed with their offsets,
// transparency and disposal, are the frames a viewer shows, with their delays, whether
// ImageMagick or ffmpeg wrote them; GrafX2's colour-cycling ranges are read; every file cut
// short is refused as truncated. (Still pictures real programs write: producers_test.cpp.)
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "tests/test_support.h"

namespace morvidex::test {
namespace {

// ImageMagick, netpbm and Pillow.
void requireGifProducers() {
    requireProducers({"/usr/bin/convert-im6.q16", "pamtogif", "pngtopnm"}, true);
}

// A picture of `colours` colours, 37x11, as an RGB PNG.
std::string pngOf(unsigned colours) {
    PngFile png{37, 11};
    for (uint32_t y = 0; y < 11; ++y) {
        for (uint32_t x = 0; x < 37; ++x) {
            const uint32_t k = x < 4 ? 0 : (x * 7 + y * 11 + x * y) % colours;
            png.rows += {static_cast<char>(k * 29), static_cast<char>(k * 13 + 40),
                         static_cast<char>(255 - k * 3)};
        }
    }
    return png.bytes();
}

bool run(const fs::path& dir, const std::string& command) {
    return std::system(("cd '" + dir.string() + "' && " + command + " 2>/dev/null").c_str()) == 0;
}

// Five images on a 12x6 screen: a red field; a blue square at (2, 1), kept; a green one at
// (7, 2) with a transparent corner, then the screen restored as it was before it; a yellow
// bar at (0, 4), then its area cleared; a blue dot at (11, 0). The frames are what a viewer
// shows at each image: the bar's cleared row is transparent in the last.
TEST(Gif, AnAnimationsImagesAreComposedAsAViewerShowsThem) {
    ASSERT_NO_FATAL_FAILURE(requireGifProducers());
    ScratchDir dir;
    // ImageMagick writes each image at its offset, with its own disposal and delay.
    ASSERT_TRUE(run(dir.path(),
                    "/usr/bin/convert-im6.q16 -size 12x6 xc:red "
                    "-dispose none -delay 10 \\( -size 3x3 xc:blue -repage +2+1 \\) "
                    "-dispose previous -delay 20 \\( -size 3x3 xc:lime -alpha set -fill none "
                    "-draw 'color 0,0 point' -repage +7+2 \\) "
                    "-dispose background -delay 30 \\( -size 12x1 xc:yellow -repage +0+4 \\) "
                    "-dispose none -delay 40 \\( -size 1x1 xc:blue -repage +11+0 \\) "
                    "anim.gif"));
    // The frames as composed, one under another, for the TGA to compare with.
    std::vector<uint32_t> strip;
    auto frame = [&](auto colourAt) {
        for (uint32_t y = 0; y < 6; ++y) {
            for (uint32_t x = 0; x < 12; ++x) {
                strip.push_back(0xFF000000u | colourAt(x, y));
            }
        }
    };
    const auto blue = [](uint32_t x, uint32_t y) { return x >= 2 && x < 5 && y >= 1 && y < 4; };
    const auto green = [](uint32_t x, uint32_t y) {
        return x >= 7 && x < 10 && y >= 2 && y < 5 && !(x == 7 && y == 2);
    };
    frame([](uint32_t, uint32_t) { return 0xFF0000u; });
    frame([&](uint32_t x, uint32_t y) { return blue(x, y) ? 0x0000FFu : 0xFF0000u; });
    frame([&](uint32_t x, uint32_t y) {
        return green(x, y) ? 0x00FF00u : blue(x, y) ? 0x0000FFu : 0xFF0000u;
    });
    frame([&](uint32_t x, uint32_t y) {
        return y == 4 ? 0xFFFF00u : blue(x, y) ? 0x0000FFu : 0xFF0000u;
    });
    // The bar's row cleared: transparent in the last frame, where the new pixel is drawn.
    for (uint32_t y = 0; y < 6; ++y) {
        for (uint32_t x = 0; x < 12; ++x) {
            const bool dot = x == 11 && y == 0;
            strip.push_back(y == 4 ? 0 : 0xFF000000u | (dot || blue(x, y) ? 0x0000FFu : 0xFF0000u));
        }
    }
    writeFile(dir / "anim.tga", tga32(12, 30, 0x20, strip));
    const RunResult gif =
        runMorvidex(dir.path(), {"--equates", "--label=pic", "-o", "gif.inc", "anim.gif"});
    ASSERT_EQ(gif.status, 0) << gif.out;
    const RunResult tga = runMorvidex(
        dir.path(), {"--equates", "--label=pic", "--frames=12x6", "-o", "tga.inc", "anim.tga"});
    ASSERT_EQ(tga.status, 0) << tga.out;
    std::string got = readFile(dir / "gif.inc");
    const size_t durations = got.find("pic_durations dw ");
    ASSERT_NE(durations, std::string::npos) << got;
    const size_t lineEnd = got.find("\r\n", durations);
    EXPECT_EQ(got.substr(durations, lineEnd - durations), "pic_durations dw 0,100,200,300,400");
    got.erase(durations, lineEnd + 2 - durations);
    EXPECT_TRUE(sameBytes(readFile(dir / "tga.inc"), got));
}

// ffmpeg writes an animation's later images as the rectangles that change, their unchanged
// pixels transparent, under a table of the first image's own: the frames are still the
// pictures it was given, and with --indexed their numbers (the first image's table longer than
// theirs, its extra entries past their 64).
TEST(Gif, AnAnimationFfmpegWritesIsTheFramesItWasGiven) {
    ASSERT_NO_FATAL_FAILURE(requireProducers({"ffmpeg"}, false));
    ScratchDir dir;
    std::vector<uint32_t> palette;
    for (uint32_t k = 0; k < 64; ++k) {
        palette.push_back((k * 53 + 17) % 256 << 16 | (k * 97 + 5) % 256 << 8 | (255 - k * 3));
    }
    PngFile strip{20, 40, 3};
    strip.palette = palette;
    for (int n = 0; n < 4; ++n) {
        PngFile frame{20, 10, 3};
        frame.palette = palette;
        for (int y = 0; y < 10; ++y) {
            for (int x = 0; x < 20; ++x) {
                // A disc moving right over stripes; a patch that changes colour from frame 2.
                const bool disc = (x - 2 * n) * (x - 2 * n) + (y - 5) * (y - 5) < 9;
                frame.rows +=
                    static_cast<char>(disc ? 3 : (x + y) % 5 + 10 + (x > 14 && n > 1 ? 20 : 0));
            }
        }
        strip.rows += frame.rows;
        writeFile(dir / ("f" + std::to_string(n) + ".png"), frame.bytes());
    }
    writeFile(dir / "strip.png", strip.bytes());
    ASSERT_TRUE(run(dir.path(), "ffmpeg -v error -framerate 8 -i f%d.png anim.gif"));
    for (const bool indexed : {false, true}) {
        std::vector<std::string> options = {"--label=pic", "-o", "gif.inc", "anim.gif"};
        if (indexed) {
            options.insert(options.begin(), "--indexed");
        }
        const RunResult gif = runMorvidex(dir.path(), options);
        ASSERT_EQ(gif.status, 0) << gif.out;
        options.back() = "strip.png";
        options[options.size() - 2] = "strip.inc";
        options.insert(options.begin(), "--frames=20x10");
        ASSERT_EQ(runMorvidex(dir.path(), options).status, 0);
        std::string got = readFile(dir / "gif.inc");
        const std::string durations =
            "pic_durations dw 130,120,130,130\r\n";  // 8 a second, in 1/100 s
        const size_t at = got.find(durations);
        ASSERT_NE(at, std::string::npos) << got;
        got.erase(at, durations.size());
        if (indexed) {
            for (int k = 64; k < 256; ++k) {
                const size_t line = got.find(" ; " + std::to_string(k) + "\r\n");
                if (line != std::string::npos) {
                    const size_t start = got.rfind("\r\n", line) + 2;
                    got.erase(start, got.find("\r\n", line) + 2 - start);
                }
            }
        }
        EXPECT_TRUE(sameBytes(readFile(dir / "strip.inc"), got)) << (indexed ? "--indexed" : "");
    }
}

// GrafX2 keeps colour-cycling ranges in a GIF's application extension "CRNG\0\0\0\0" of
// version "1.0": 6 bytes a range (rate, flags, first, last), in sub-blocks that may split one.
// The active ranges are the include's; an extension of another version is another program's.
TEST(Gif, ColourCyclingRangesGrafX2StoresAreRead) {
    ASSERT_NO_FATAL_FAILURE(requireGifProducers());
    ScratchDir dir;
    writeFile(dir / "src.png", pngOf(16));
    ASSERT_TRUE(run(dir.path(), "/usr/bin/convert-im6.q16 src.png out.gif"));
    const std::string plain = readFile(dir / "out.gif");
    const auto flags = static_cast<uint8_t>(plain[10]);
    const size_t at = 13 + ((flags & 0x80) != 0 ? 3u << ((flags & 7) + 1) : 0);
    const std::string ranges = {0x20, 0, 0, 1, 4,  9,   // 30 steps a second, active
                                0x40, 0, 0, 2, 10, 15,  // not active
                                0x40, 0, 0, 3, 1,  3};  // 60 a second, active, reverse
    const auto extension = [](const std::string& version, const std::vector<std::string>& blocks) {
        std::string e = "\x21\xFF\x0B" + std::string("CRNG\0\0\0\0", 8) + version;
        for (const std::string& b : blocks) {
            e += static_cast<char>(b.size()) + b;
        }
        return e + '\0';
    };
    const std::string expected =
        "pic_cycles equ 2\r\n"
        "pic_cycle0_first equ 4\r\npic_cycle0_last equ 9\r\npic_cycle0_rate equ 8192\r\n"
        "pic_cycle0_ms equ 33\r\npic_cycle0_reverse equ 0\r\n"
        "pic_cycle1_first equ 1\r\npic_cycle1_last equ 3\r\npic_cycle1_rate equ 16384\r\n"
        "pic_cycle1_ms equ 17\r\npic_cycle1_reverse equ 1\r\n";
    for (const auto& [what, file, cycles] : std::vector<std::tuple<std::string, std::string, bool>>{
             {"one block", plain.substr(0, at) + extension("1.0", {ranges}) + plain.substr(at),
              true},
             {"a range split between blocks",
              plain.substr(0, at) + extension("1.0", {ranges.substr(0, 8), ranges.substr(8)}) +
                  plain.substr(at),
              true},
             {"another version",
              plain.substr(0, at) + extension("2.0", {ranges}) + plain.substr(at), false},
         }) {
        std::string include;
        const RunResult converted =
            convertAlone("pic.gif", file, include, {"--equates", "--label=pic"});
        ASSERT_EQ(converted.status, 0) << what << ": " << converted.out;
        EXPECT_EQ(include.find(expected) != std::string::npos, cycles) << what << "\n"
                                                                       << include.substr(0, 600);
        EXPECT_EQ(include.find("pic_cycle_table dw 2,4,9,33,0,1,3,17,1\r\n") != std::string::npos,
                  cycles)
            << what;
    }
}

TEST(Gif, EveryFileCutShortIsRefusedAsTruncated) {
    ASSERT_NO_FATAL_FAILURE(requireGifProducers());
    ScratchDir dir;
    writeFile(dir / "src.png", pngOf(16));
    ASSERT_TRUE(run(dir.path(), "/usr/bin/convert-im6.q16 src.png -interlace GIF out.gif"));
    const std::string file = readFile(dir / "out.gif");
    expectEveryPrefixTruncated("pic.gif", file, 4, "GIF");
    expectRefusals("pic.gif", {{"no width", withBytes(file, 6, {0, 0}),
                                "Input file is not a valid GIF image!"}});
}

}  // namespace
}  // namespace morvidex::test
