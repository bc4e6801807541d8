// Pictures of any colours: the refusal of numbers a byte cannot hold, --colours, --dither,
// --alpha-threshold and --opaque-black, checked on what the built converter writes, and the
// mapping's own promises (any thread count, transparent pixels untouched) on the library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "palette/colour_mapping.h"
#include "palette/nearest_entry.h"
#include "test_support.h"

namespace morvidex::test {
namespace {

// A picture of `width` x `height` smooth gradients with a little noise: thousands of colours,
// as a photo or a painted title has. 0xRRGGBB, top row first.
std::vector<uint32_t> truecolour(uint16_t width, uint16_t height, uint32_t seed = 7) {
    std::vector<uint32_t> pixels;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            seed = seed * 1103515245u + 12345u;
            const uint32_t noise = (seed >> 16) & 7;
            const uint32_t r = std::min(255u, x * 255 / width + noise);
            const uint32_t g = std::min(255u, y * 255 / height + noise);
            const uint32_t b = std::min(255u, (x + y) * 127 / (width + height) + 64 + noise);
            pixels.push_back(r << 16 | g << 8 | b);
        }
    }
    return pixels;
}

// What a run wrote as raw bytes and a VGA palette: the numbers, top row first, and the DAC.
struct Numbered {
    uint16_t width = 0;
    uint16_t height = 0;
    std::vector<uint8_t> numbers;
    std::vector<Rgb6> dac;  // 256 entries
};

// The raw bytes and the VGA palette a run wrote.
Numbered readNumbered(const fs::path& bin, const fs::path& palette) {
    const std::string bytes = readFile(bin);
    const std::string pal = readFile(palette);
    Numbered result;
    if (bytes.size() < 4 || pal.size() != 768) {
        ADD_FAILURE() << "no raw bytes or palette";
        return result;
    }
    auto byte = [&bytes](size_t i) { return static_cast<uint8_t>(bytes[i]); };
    result.width = static_cast<uint16_t>(byte(0) | byte(1) << 8);
    result.height = static_cast<uint16_t>(byte(2) | byte(3) << 8);
    result.numbers.assign(bytes.begin() + 4, bytes.end());
    for (size_t i = 0; i < 256; ++i) {
        result.dac.push_back({static_cast<uint8_t>(pal[i * 3]),
                              static_cast<uint8_t>(pal[i * 3 + 1]),
                              static_cast<uint8_t>(pal[i * 3 + 2])});
    }
    return result;
}

Numbered convertToBytes(const ScratchDir& dir, const std::string& input,
                        std::vector<std::string> arguments) {
    arguments.insert(arguments.end(),
                     {"--format=bin", "--write-palette=out.pal", "-o", "out.bin", input});
    const RunResult run = runMorvidex(dir.path(), arguments);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    return readNumbered(dir / "out.bin", dir / "out.pal");
}

// The distance of a colour from an entry as the VGA shows it, in 1/63 of an 8-bit step.
uint64_t shownDistance(uint32_t rgb, Rgb6 entry) {
    auto d = [](uint32_t c, uint8_t v) {
        const int64_t e = int64_t{63} * c - int64_t{255} * v;
        return static_cast<uint64_t>(e * e);
    };
    return d(rgb >> 16, entry.red) + d((rgb >> 8) & 255, entry.green) + d(rgb & 255, entry.blue);
}

// Every pixel's number is an entry nearest it, the lowest number on a tie; the entries in use
// are distinct 6-bit colours, at most `most` of them besides black (number 0).
void expectNearestEntries(const Numbered& got, const std::vector<uint32_t>& source, size_t most,
                          const std::string& context) {
    ASSERT_EQ(got.numbers.size(), source.size()) << context;
    std::set<uint8_t> used(got.numbers.begin(), got.numbers.end());
    std::set<uint32_t> colours;
    for (uint8_t number : used) {
        if (number != 0) {
            const Rgb6 e = got.dac[number];
            EXPECT_FALSE(e == Rgb6{}) << context << ": entry " << int(number) << " is black";
            EXPECT_TRUE(colours.insert(codeOf(e)).second)
                << context << ": entry " << int(number) << " repeats another";
        }
    }
    used.insert(0);  // black is always at hand in the default mode
    EXPECT_LE(colours.size(), most) << context;
    size_t wrong = 0;
    for (size_t i = 0; i < source.size(); ++i) {
        const uint64_t taken = shownDistance(source[i], got.dac[got.numbers[i]]);
        for (uint8_t other : used) {
            const uint64_t d = shownDistance(source[i], got.dac[other]);
            if (d < taken || (d == taken && other < got.numbers[i])) {
                ++wrong;
                break;
            }
        }
    }
    EXPECT_EQ(wrong, 0u) << context << ": pixels not on their nearest entry";
}

TEST(Colours, APictureThatFitsIsNumberedAsWithoutTheOption) {
    // Two colours keep the order they were found in; 255 colours fill the numbers from 1.
    std::vector<uint32_t> many;
    for (uint32_t i = 1; i <= 255; ++i) {
        many.push_back(i * 0x010305 & 0xFFFFFF);
    }
    struct Case {
        std::string name;
        std::string tga;
        std::vector<std::string> arguments;
    };
    const std::vector<Case> cases = {
        {"two", tga24(2, 2, 0, {0xFF0000, 0x0000FF, 0, 0xFF0000}), {"--colours=2"}},
        {"offset", tga24(3, 1, 0, {0x102030, 0x405060, 0x708090}), {"-a7", "--colours=3"}},
        {"many", tga24(255, 1, 0x20, many), {"--colours=255", "--dither=floyd-steinberg"}},
        {"keyed",
         tga24(3, 1, 0, {0xFF00FF, 0x123456, 0x654321}),
         {"--transparent=FF00FF", "--colours=2", "--dither=ordered"}},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        writeFile(dir / "pic.tga", c.tga);
        std::vector<std::string> plain(c.arguments.begin(), c.arguments.end() - 1);
        if (c.arguments.back().starts_with("--dither")) {
            plain.pop_back();
        }
        plain.push_back("pic.tga");
        ASSERT_EQ(runMorvidex(dir.path(), plain).status, 0) << c.name;
        const std::string without = readFile(dir / "pic.inc");
        std::vector<std::string> with = c.arguments;
        with.push_back("pic.tga");
        const RunResult run = runMorvidex(dir.path(), with);
        EXPECT_EQ(run.status, 0) << c.name << run.out;
        EXPECT_EQ(run.err, "") << c.name;
        EXPECT_TRUE(sameBytes(without, readFile(dir / "pic.inc"))) << c.name;
    }
}

TEST(Colours, ReducedPicturesTakeTheirNearestEntries) {
    const std::vector<uint32_t> source = truecolour(96, 64);
    struct Case {
        std::vector<std::string> arguments;
        size_t most;
    };
    const std::vector<Case> cases = {
        {{"--colours=255"}, 255},        {{"--colours=16"}, 16},          {{"--colours=1"}, 1},
        {{"-a200", "--colours=56"}, 56}, {{"-a0", "--colours=255"}, 255},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        writeFile(dir / "pic.tga", tga24(96, 64, 0x20, source));
        const std::string context = ::testing::PrintToString(c.arguments);
        const Numbered got = convertToBytes(dir, "pic.tga", c.arguments);
        expectNearestEntries(got, source, c.most, context);
        // The include counts what it lists, within N, and numbers them from the offset.
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back("pic.tga");
        ASSERT_EQ(runMorvidex(dir.path(), arguments).status, 0) << context;
        const std::string include = readFile(dir / "pic.inc");
        const size_t count = std::stoul(include.substr(include.find(": ") + 2));
        EXPECT_GE(count, 1u) << context;
        EXPECT_LE(count, c.most) << context;
    }
}

TEST(Colours, OneReductionServesEveryInputOfASharedPalette) {
    // Three pictures whose colours together pass 255: one palette of at most 200 for all,
    // each include holding that block, every pixel on its nearest entry of it.
    const std::vector<std::vector<uint32_t>> pictures = {
        truecolour(40, 30, 1), truecolour(30, 40, 2), truecolour(20, 20, 3)};
    ScratchDir dir;
    std::vector<std::string> arguments = {"--shared-palette", "--colours=200",
                                          "--write-palette=game.pal"};
    for (size_t i = 0; i < pictures.size(); ++i) {
        const uint16_t width = i == 0 ? 40 : i == 1 ? 30 : 20;
        const auto height = static_cast<uint16_t>(pictures[i].size() / width);
        writeFile(dir / ("p" + std::to_string(i) + ".tga"),
                  tga24(width, height, 0x20, pictures[i]));
        arguments.push_back("p" + std::to_string(i) + ".tga");
    }
    const RunResult run = runMorvidex(dir.path(), arguments);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    std::string block;
    for (size_t i = 0; i < pictures.size(); ++i) {
        const std::string include = readFile(dir / ("p" + std::to_string(i) + ".inc"));
        const std::string own = include.substr(include.find("palette"));
        const std::string palette = own.substr(0, own.find("\r\n\r\n"));
        if (i == 0) {
            block = palette;
        }
        EXPECT_EQ(palette, block) << i;
    }
    arguments.push_back("--format=bin");
    ASSERT_EQ(runMorvidex(dir.path(), arguments).status, 0);
    for (size_t i = 0; i < pictures.size(); ++i) {
        const Numbered got =
            readNumbered(dir / ("p" + std::to_string(i) + ".bin"), dir / "game.pal");
        expectNearestEntries(got, pictures[i], 200, "input " + std::to_string(i));
    }
}

// The mapping on the library: any thread count gives the same bytes (the picture is handed out
// in three stretches, the last one short, to more threads than that, and to fewer), transparent
// pixels keep theirs, and the error of a dither crosses no transparent pixel.
TEST(Colours, MappingIsTheSameOnAnyThreadsAndLeavesTransparentPixels) {
    constexpr uint16_t kWidth = 161, kHeight = 73;
    const std::vector<uint32_t> source = truecolour(kWidth, kHeight);
    const std::vector<Rgb6> entries = {{0, 0, 0},    {63, 0, 0},   {0, 63, 0},  {0, 0, 63},
                                       {30, 30, 30}, {63, 63, 63}, {10, 40, 20}};
    // Column 30 is transparent by its flags, and pixels of the key colour are too.
    auto make = [&](uint32_t leftTint) {
        Picture picture;
        picture.width = kWidth;
        picture.height = kHeight;
        picture.decoded = allocateLargeBuffer(size_t{kWidth} * kHeight * 3);
        picture.transparent = allocateLargeBuffer(size_t{kWidth} * kHeight, true);
        for (size_t i = 0; i < source.size(); ++i) {
            const size_t x = i % kWidth;
            uint32_t rgb = x < 30 ? source[i] ^ leftTint : source[i];
            if (i % 17 == 5) {
                rgb = 0xFF00FF;
            }
            picture.decoded[i * 3] = static_cast<uint8_t>(rgb);
            picture.decoded[i * 3 + 1] = static_cast<uint8_t>(rgb >> 8);
            picture.decoded[i * 3 + 2] = static_cast<uint8_t>(rgb >> 16);
            picture.transparent[i] = x == 30 ? 1 : 0;
        }
        picture.pixels = {picture.decoded.get(), source.size() * 3};
        return picture;
    };
    const ColourKey key = 0xFF00FF00;
    for (Dither dither : {Dither::None, Dither::Ordered, Dither::FloydSteinberg, Dither::Search}) {
        const Picture original = make(0);
        std::string first;
        for (unsigned threads : {1u, 2u, 7u}) {
            Picture picture = make(0);
            ASSERT_TRUE(mapOntoEntries(picture, entries, dither, key, threads));
            const std::string bytes(picture.pixels.begin(), picture.pixels.end());
            if (first.empty()) {
                first = bytes;
            }
            EXPECT_TRUE(sameBytes(first, bytes)) << int(dither) << " on " << threads;
        }
        for (size_t i = 0; i < source.size(); ++i) {
            const bool transparent = i % kWidth == 30 || i % 17 == 5;
            for (size_t c = 0; transparent && c < 3; ++c) {
                EXPECT_EQ(first[i * 3 + c], static_cast<char>(original.pixels[i * 3 + c]))
                    << int(dither) << " pixel " << i;
            }
            if (dither == Dither::None && !transparent) {
                // Every stretch mapped, to the first nearest entry as the VGA shows them.
                uint64_t best = UINT64_MAX;
                Rgb6 nearest;
                for (const Rgb6& entry : entries) {
                    uint64_t distance = 0;
                    for (size_t c = 0; c < 3; ++c) {
                        const uint8_t level = c == 0   ? entry.blue
                                              : c == 1 ? entry.green
                                                       : entry.red;
                        const int64_t d = 63 * int64_t{original.pixels[i * 3 + c]} - 255 * level;
                        distance += static_cast<uint64_t>(d * d);
                    }
                    if (distance < best) {
                        best = distance;
                        nearest = entry;
                    }
                }
                const std::string expected = {static_cast<char>(widen6(nearest.blue)),
                                              static_cast<char>(widen6(nearest.green)),
                                              static_cast<char>(widen6(nearest.red))};
                ASSERT_EQ(first.substr(i * 3, 3), expected) << "pixel " << i;
            }
        }
        if (dither == Dither::Search) {
            continue;  // the search weighs what lies within 6 pixels, transparent or not
        }
        // Other colours left of the transparent column change nothing right of it.
        Picture tinted = make(0x0A0A0A);
        ASSERT_TRUE(mapOntoEntries(tinted, entries, dither, key, 1));
        for (size_t i = 0; i < source.size(); ++i) {
            if (i % kWidth > 30) {
                ASSERT_EQ(first[i * 3], static_cast<char>(tinted.pixels[i * 3]))
                    << int(dither) << " pixel " << i;
            }
        }
    }
}

// The search on flat pictures, where the right answer is known: a colour halfway between two
// entries becomes a mix of the two, about half each, and no third; a colour an entry has
// exactly stays that entry everywhere (no grain where none is needed); a colour off every
// entry's hue never takes one of them.
TEST(Colours, TheSearchMixesOnlyWhereAMixIsNearer) {
    constexpr uint16_t kWidth = 40, kHeight = 30;
    // Greys of levels 24 and 26 (shown 97 and 105), a red one nearer than either to some
    // colours but 24 off their hue, and white.
    const std::vector<Rgb6> entries = {{24, 24, 24}, {26, 26, 26}, {29, 23, 23}, {63, 63, 63}};
    auto mapped = [&](std::array<uint8_t, 3> rgb) {
        Picture picture;
        picture.width = kWidth;
        picture.height = kHeight;
        picture.decoded = allocateLargeBuffer(size_t{kWidth} * kHeight * 3);
        for (size_t i = 0; i < size_t{kWidth} * kHeight; ++i) {
            picture.decoded[i * 3] = rgb[2];
            picture.decoded[i * 3 + 1] = rgb[1];
            picture.decoded[i * 3 + 2] = rgb[0];
        }
        picture.pixels = {picture.decoded.get(), size_t{kWidth} * kHeight * 3};
        EXPECT_TRUE(mapOntoEntries(picture, entries, Dither::Search, std::nullopt, 1));
        std::map<uint32_t, size_t> counts;
        for (size_t i = 0; i < size_t{kWidth} * kHeight; ++i) {
            ++counts[uint32_t{picture.pixels[i * 3 + 2]} << 16 |
                     uint32_t{picture.pixels[i * 3 + 1]} << 8 | picture.pixels[i * 3]];
        }
        return counts;
    };
    const uint32_t grey24 = 0x616161, grey26 = 0x696969;  // as the picture holds them
    const size_t all = size_t{kWidth} * kHeight;

    std::map<uint32_t, size_t> half = mapped({101, 101, 101});
    ASSERT_EQ(half.size(), 2u) << "only the two greys";
    EXPECT_GT(half[grey24], all * 2 / 5);
    EXPECT_GT(half[grey26], all * 2 / 5);

    const std::map<uint32_t, size_t> exact = mapped({97, 97, 97});
    EXPECT_EQ(exact, (std::map<uint32_t, size_t>{{grey24, all}}));

    // Reddish, between the greys and the red entry: the red is off its hue by more than 20.
    const std::map<uint32_t, size_t> reddish = mapped({110, 100, 100});
    EXPECT_EQ(reddish.count(0x745C5C), 0u);
    EXPECT_EQ(reddish.begin()->first >> 16, reddish.begin()->first & 0xFF) << "a grey";
}

// The search walks stripes of rows on threads, those of one half at once: a picture of many
// stripes gives the same bytes on one thread and on several, and changes pixels (so that the
// halves are really walked).
TEST(Colours, TheSearchIsTheSameOnAnyThreads) {
    constexpr uint16_t kWidth = 70, kHeight = 150;
    const std::vector<uint32_t> source = truecolour(kWidth, kHeight, 3);
    std::vector<Rgb6> entries;
    for (uint8_t level = 0; level < 64; level += 9) {
        entries.push_back({level, static_cast<uint8_t>(63 - level), 32});
        entries.push_back({static_cast<uint8_t>(level / 2), level, 40});
    }
    auto mapped = [&](Dither dither, unsigned threads) {
        Picture picture;
        picture.width = kWidth;
        picture.height = kHeight;
        picture.decoded = allocateLargeBuffer(source.size() * 3);
        for (size_t i = 0; i < source.size(); ++i) {
            for (size_t c = 0; c < 3; ++c) {
                picture.decoded[i * 3 + c] = static_cast<uint8_t>(source[i] >> (8 * c));
            }
        }
        picture.pixels = {picture.decoded.get(), source.size() * 3};
        EXPECT_TRUE(mapOntoEntries(picture, entries, dither, std::nullopt, threads));
        return std::string(picture.pixels.begin(), picture.pixels.end());
    };
    const std::string one = mapped(Dither::Search, 1);
    for (unsigned threads : {2u, 5u, 16u}) {
        EXPECT_TRUE(sameBytes(one, mapped(Dither::Search, threads))) << threads << " threads";
    }
    EXPECT_NE(one, mapped(Dither::None, 1));
}

// An ordered threshold reaches as far as the entries around each colour lie apart: a grey
// ramp over greys 9 levels apart, beside a close cluster of reds (which make the typical gap
// between entries small), is dithered all along, each 8 x 8 block (one period of the
// matrix) averaging near the source, where a threshold the size of the typical gap leaves
// bands of one grey with steps between them.
TEST(Colours, AnOrderedThresholdSpansTheGapAroundEachColour) {
    constexpr uint16_t kWidth = 256, kHeight = 8;
    std::vector<Rgb6> entries;
    for (uint8_t level = 0; level <= 63; level += 9) {
        entries.push_back({level, level, level});
    }
    for (uint8_t level = 40; level <= 63; ++level) {
        entries.push_back({level, 0, 0});
    }
    Picture picture;
    picture.width = kWidth;
    picture.height = kHeight;
    picture.decoded = allocateLargeBuffer(size_t{kWidth} * kHeight * 3);
    for (size_t i = 0; i < size_t{kWidth} * kHeight; ++i) {
        std::memset(&picture.decoded[i * 3], static_cast<int>(i % kWidth), 3);
    }
    picture.pixels = {picture.decoded.get(), size_t{kWidth} * kHeight * 3};
    ASSERT_TRUE(mapOntoEntries(picture, entries, Dither::Ordered, std::nullopt, 1));
    int worst = 0;
    for (uint32_t block = 0; block < kWidth / 8; ++block) {
        int shown = 0, source = 0;
        for (uint32_t y = 0; y < kHeight; ++y) {
            for (uint32_t x = block * 8; x < block * 8 + 8; ++x) {
                const uint8_t* p = &picture.pixels[(size_t{y} * kWidth + x) * 3];
                ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]) << "a grey at " << x << "," << y;
                shown += p[0];
                source += static_cast<int>(x);
            }
        }
        if (block != 0 && block != kWidth / 8 - 1) {  // the ends cut the threshold at 0, 255
            worst = std::max(worst, std::abs(shown - source) / 64);
        }
    }
    EXPECT_LE(worst, 3) << "the blocks' means follow the ramp";
}

TEST(Colours, DitheredPicturesAreTheSameEachRunAndKeepTheirTransparency) {
    // A 32-bit picture with a transparent border, dithered both ways onto 8 colours of its
    // own and onto a given palette: the bytes repeat, the border stays 0.
    constexpr uint16_t kWidth = 50, kHeight = 40;
    const std::vector<uint32_t> colours = truecolour(kWidth, kHeight);
    std::vector<uint32_t> argb;
    for (size_t i = 0; i < colours.size(); ++i) {
        const size_t x = i % kWidth, y = i / kWidth;
        const bool border = x < 3 || y < 3 || x >= kWidth - 3u || y >= kHeight - 3u;
        argb.push_back(border ? 0x00123456 : 0xFF000000 | colours[i]);
    }
    ScratchDir dir;
    writeFile(dir / "pic.tga", tga32(kWidth, kHeight, 0x20, argb));
    writeFile(dir / "six.gpl",
              "GIMP Palette\nName: six\n#\n  0   0   0\tblack\n"
              "255 255 255\twhite\n255 0 0\tred\n0 255 0\tgreen\n"
              "0 0 255\tblue\n128 128 128\tgrey\n");
    const std::vector<std::vector<std::string>> runs = {
        {"--colours=8", "--dither=ordered"},
        {"--colours=8", "--dither=floyd-steinberg"},
        {"--palette=six.gpl", "--nearest", "--dither=floyd-steinberg", "--transparent-index=0"},
        {"--palette=six.gpl", "--nearest", "--dither=ordered"},
        {"--colours=8", "--dither=search"},
        {"--palette=six.gpl", "--nearest", "--dither=search"},
    };
    for (const auto& arguments : runs) {
        const std::string context = ::testing::PrintToString(arguments);
        const Numbered once = convertToBytes(dir, "pic.tga", arguments);
        const Numbered again = convertToBytes(dir, "pic.tga", arguments);
        EXPECT_EQ(once.numbers, again.numbers) << context;
        ASSERT_EQ(once.numbers.size(), colours.size()) << context;
        std::set<uint8_t> inside;
        for (size_t i = 0; i < colours.size(); ++i) {
            const size_t x = i % kWidth, y = i / kWidth;
            if (x < 3 || y < 3 || x >= kWidth - 3u || y >= kHeight - 3u) {
                EXPECT_EQ(once.numbers[i], 0) << context << " at " << x << "," << y;
            } else {
                inside.insert(once.numbers[i]);
            }
        }
        EXPECT_GT(inside.size(), 3u) << context << ": the dither mixes entries";
    }
    // Onto a palette, the warning counts the colours it lacks and says they are dithered.
    std::vector<std::string> arguments = runs[2];
    arguments.push_back("pic.tga");
    const RunResult run = runMorvidex(dir.path(), arguments);
    EXPECT_NE(run.err.find("have colours not in the palette six.gpl and are dithered over its"
                           " entries"),
              std::string::npos)
        << run.err;
}

TEST(Colours, TheAlphaThresholdDecidesWhatIsTransparent) {
    // Alphas 0, 1, 100, 200 and 255 on five colours; the first pixel is opaque black so that
    // transparent pixels (written 0 and not counted) are told apart only by the count.
    const std::vector<uint32_t> argb = {0xFF000000, 0x00FF0000, 0x0100FF00,
                                        0x640000FF, 0xC8FFFF00, 0xFF00FFFF};
    struct Case {
        std::string threshold;    // empty: the default
        std::string count;        // colours the header counts
        std::string translucent;  // opaque pixels of an alpha below 255, as warned of
    };
    // A threshold the user gives is the answer to the warning: it is given by default alone.
    const std::vector<Case> cases = {
        {"", "4", "3"},
        {"--alpha-threshold=0", "5", ""},
        {"--alpha-threshold=1", "4", ""},
        {"--alpha-threshold=101", "2", ""},
        {"--alpha-threshold=255", "1", ""},
    };
    for (const std::string& kind : {std::string("tga"), std::string("png")}) {
        std::string bytes = tga32(6, 1, 0x20, argb);
        if (kind == "png") {
            std::string rows;
            for (uint32_t c : argb) {
                for (int shift : {16, 8, 0, 24}) {
                    rows.push_back(static_cast<char>((c >> shift) & 0xFF));
                }
            }
            bytes = PngFile{6, 1, 6, 8, false, rows}.bytes();
        }
        for (const Case& c : cases) {
            ScratchDir dir;
            writeFile(dir / ("pic." + kind), bytes);
            std::vector<std::string> arguments;
            if (!c.threshold.empty()) {
                arguments.push_back(c.threshold);
            }
            arguments.push_back("pic." + kind);
            const RunResult run = runMorvidex(dir.path(), arguments);
            const std::string context = kind + " " + c.threshold;
            ASSERT_EQ(run.status, 0) << context << run.out;
            EXPECT_TRUE(readFile(dir / "pic.inc")
                            .starts_with("; number of colours detected: " + c.count + "\r\n"))
                << context;
            const std::string warning =
                "morvidex: warning: " + c.translucent + " opaque pixel(s) have an alpha below 255";
            EXPECT_EQ(run.err.find(warning) != std::string::npos, !c.translucent.empty())
                << context << ": " << run.err;
        }
    }
}

TEST(Colours, OpaqueBlackBesideTransparentPixelsIsWarnedOfOrNumbered) {
    // Stored top-down: transparent, black, red, black.
    const std::string sprite = tga32(4, 1, 0x20, {0x00000000, 0xFF000000, 0xFFFF0000, 0xFF000000});
    const std::string keyed = tga24(3, 1, 0x20, {0xFF00FF, 0, 0x00FF00});
    struct Case {
        std::string file;
        std::string image;
        std::vector<std::string> arguments;
        bool warned;
        std::string palette;  // the palette block and the rows
    };
    const std::string red = "spritepalette db 03fh,000h,000h ; 1\r\n\r\n";
    const std::vector<Case> cases = {
        {"sprite.tga",
         sprite,
         {},
         true,
         red + "sprite dw 4,1 ; x,y size of icon\r\n db 0,0,1,0\r\n"},
        {"sprite.tga",
         sprite,
         {"--opaque-black"},
         false,
         "spritepalette db 000h,000h,000h ; 1\r\n db 03fh,000h,000h ; 2\r\n\r\n"
         "sprite dw 4,1 ; x,y size of icon\r\n db 0,1,2,1\r\n"},
        {"keyed.tga",
         keyed,
         {"--transparent=FF00FF"},
         true,
         "keyedpalette db 000h,03fh,000h ; 1\r\n\r\nkeyed dw 3,1 ; x,y size of icon\r\n"
         " db 0,0,1\r\n"},
        {"keyed.tga",
         keyed,
         {"--transparent=FF00FF", "--opaque-black", "-a5"},
         false,
         "keyedpalette db 000h,000h,000h ; 5\r\n db 000h,03fh,000h ; 6\r\n\r\n"
         "keyed dw 3,1 ; x,y size of icon\r\n db 0,5,6\r\n"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        writeFile(dir / c.file, c.image);
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back(c.file);
        const RunResult run = runMorvidex(dir.path(), arguments);
        const std::string context = c.file + " " + ::testing::PrintToString(c.arguments);
        ASSERT_EQ(run.status, 0) << context;
        EXPECT_EQ(run.err.find("opaque black and transparent pixels are both written 0") !=
                      std::string::npos,
                  c.warned)
            << context << ": " << run.err;
        const std::string include = readFile(dir / (c.file.substr(0, c.file.find('.')) + ".inc"));
        EXPECT_TRUE(sameBytes(c.palette, include.substr(include.find("\r\n\r\n") + 4))) << context;
    }
}

TEST(Colours, NumbersABytesCannotHoldRefuseTheInputAndKeepTheEarlierInclude) {
    // With several inputs each refusal names its input, and the run goes on with the next.
    ScratchDir dir;
    std::vector<uint32_t> ten;
    for (uint32_t i = 1; i <= 10; ++i) {
        ten.push_back(i * 0x101010);
    }
    writeFile(dir / "ten.tga", tga24(10, 1, 0x20, ten));
    writeFile(dir / "one.tga", tga24(1, 1, 0x20, {0x123456}));
    writeFile(dir / "ten.inc", "the earlier include\r\n");
    const RunResult run = runMorvidex(dir.path(), {"-a250", "ten.tga", "one.tga"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              "ten.tga: The picture has 10 colours, numbered 250 to 259, but a byte holds"
              " numbers up to 255: reduce them with --colours=6, or map them onto a palette with"
              " --palette=FILE --nearest\n");
    EXPECT_EQ(readFile(dir / "ten.inc"), "the earlier include\r\n");
    EXPECT_TRUE(fs::exists(dir / "one.inc"));
    // A given palette's entries in use that pass 255 with the offset.
    std::string pal;
    for (int i = 0; i < 256; ++i) {
        pal += std::string(1, static_cast<char>(i / 4)) + std::string(2, '\0');
    }
    writeFile(dir / "ramp.pal", pal);
    writeFile(dir / "top.tga", tga24(2, 1, 0x20, {0xFC0000, 0x040000}));
    const RunResult fits = runMorvidex(dir.path(), {"--palette=ramp.pal", "-a3", "top.tga"});
    EXPECT_EQ(fits.status, 0) << fits.out;  // entry 252 numbered 255
    fs::remove(dir / "top.inc");
    const RunResult given = runMorvidex(dir.path(), {"--palette=ramp.pal", "-a4", "top.tga"});
    EXPECT_EQ(given.status, 1);
    EXPECT_EQ(given.out,
              "The palette entries the picture uses are numbered up to 256, but a byte holds"
              " numbers up to 255: choose an offset below -a4");
    EXPECT_FALSE(fs::exists(dir / "top.inc"));
}

TEST(Colours, TheNearestEntryIsTheFirstNearestAtEveryWidth) {
    // Palettes of one entry, of a few (groups filled up with copies), of a photo's 255 and of
    // 256; with alike entries, whose tie goes to the first. Colours anywhere, on entries,
    // halfway between two (a tie), at the ends of the range and past them.
    uint32_t seed = 11;
    size_t ties = 0;
    auto next = [&seed](uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % below;
    };
    std::vector<std::vector<Rgb6>> palettes;
    for (size_t size : {1u, 3u, 9u, 255u, 256u}) {
        std::vector<Rgb6> entries;
        for (size_t i = 0; i < size; ++i) {
            entries.push_back({static_cast<uint8_t>(next(64)), static_cast<uint8_t>(next(64)),
                               static_cast<uint8_t>(next(64))});
        }
        palettes.push_back(entries);
    }
    palettes.push_back({{10, 20, 30}, {2, 2, 2}, {10, 20, 30}, {12, 22, 32}, {2, 2, 2}});
    for (const std::vector<Rgb6>& entries : palettes) {
        std::vector<ScaledColour> colours = {
            {0, 0, 0}, {kScaledMax, kScaledMax, kScaledMax}, {-300, 5000, kScaledMax + 400}};
        for (int i = 0; i < 2000; ++i) {
            colours.push_back(scaledOf(static_cast<uint8_t>(next(256)),
                                       static_cast<uint8_t>(next(256)),
                                       static_cast<uint8_t>(next(256))));
        }
        for (size_t i = 0; i < entries.size(); ++i) {
            const Rgb6& a = entries[i];
            const Rgb6& b = entries[(i * 7 + 3) % entries.size()];
            colours.push_back(shownOf(a));
            colours.push_back({255 * (a.red + b.red) / 2, 255 * (a.green + b.green) / 2,
                               255 * (a.blue + b.blue) / 2});
        }
        const NearestEntry eight(entries, NearestEntry::Width::Eight);
        const NearestEntry four(entries, NearestEntry::Width::Four);
        const NearestEntry one(entries, NearestEntry::Width::One);
        for (const ScaledColour& colour : colours) {
            std::pair<uint16_t, uint32_t> expected{0, UINT32_MAX};
            bool tie = false;
            for (size_t i = 0; i < entries.size(); ++i) {
                const uint32_t distance = distanceOf(shownOf(entries[i]), colour);
                tie = tie || distance == expected.second;
                if (distance < expected.second) {
                    expected = {static_cast<uint16_t>(i), distance};
                    tie = false;
                }
            }
            ties += tie ? 1 : 0;
            const std::string context = ::testing::PrintToString(
                std::vector<int32_t>{colour.red, colour.green, colour.blue});
            EXPECT_EQ(eight.find(colour), expected) << context << " of " << entries.size();
            EXPECT_EQ(four.find(colour), expected) << context << " of " << entries.size();
            EXPECT_EQ(one.find(colour), expected) << context << " of " << entries.size();
        }
    }
    EXPECT_GT(ties, 50u) << "too few ties to tell the first from another";
}

}  // namespace
}  // namespace morvidex::test
