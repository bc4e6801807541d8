// Reading GIF files (through giflib): files ImageMagick, netpbm and Pillow write convert as
// their PNG sources; an animated GIF's images, composed with their offsets, transparency and
// disposal, are the frames a viewer shows, with their delays; every file cut short is refused
// as truncated.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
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

TEST(Gif, FilesRealProgramsWriteConvertAsTheirSource) {
    ASSERT_NO_FATAL_FAILURE(requireGifProducers());
    const std::string im = "/usr/bin/convert-im6.q16 src.png ";
    for (const unsigned colours : {2u, 16u, 200u}) {
        ScratchDir dir;
        writeFile(dir / "src.png", pngOf(colours));
        ASSERT_EQ(runMorvidex(dir.path(), {"--label=pic", "-o", "expected.inc", "src.png"}).status,
                  0);
        for (const auto& [producer, command] : std::vector<std::pair<std::string, std::string>>{
                 {"ImageMagick GIF89a", im + "out.gif"},
                 {"ImageMagick GIF87a", im + "GIF87:out.gif"},
                 {"ImageMagick, interlaced", im + "-interlace GIF out.gif"},
                 {"netpbm", "pngtopnm src.png | pamtogif > out.gif"},
                 {"netpbm, interlaced", "pngtopnm src.png | pamtogif -interlace > out.gif"},
                 {"Pillow",
                  "/usr/bin/python3 -c \"from PIL import Image; "
                  "Image.open('src.png').save('out.gif')\""},
             }) {
            fs::remove(dir / "out.gif");
            ASSERT_TRUE(run(dir.path(), command)) << producer;
            const RunResult converted =
                runMorvidex(dir.path(), {"--label=pic", "-o", "got.inc", "out.gif"});
            ASSERT_EQ(converted.status, 0) << producer << ", " << colours << ": " << converted.out;
            EXPECT_TRUE(sameBytes(readFile(dir / "expected.inc"), readFile(dir / "got.inc")))
                << producer << ", " << colours << " colours";
        }
    }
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
