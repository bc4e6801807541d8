// Levels cut into tiles: --tiles, --tile-flips and --empty-tile, checked on what the built
// converter writes. Each level is read back through the documented raw forms (the tile set as
// a sheet's frames, the map in NAME.map) and redrawn equal to the level, the tile count is
// checked against a count made here, and the tile set is the sheet of the tiles' first cells
// in every pixel form and output format.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "pack/pack_format.h"
#include "tests/test_support.h"

namespace morvidex::test {
namespace {

uint32_t word(const std::string& bytes, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at]) |
                                 static_cast<uint8_t>(bytes[at + 1]) << 8);
}

// A level: its size, its pixels (0xAARRGGBB, top row first) and the tile size.
struct Level {
    std::string name;
    uint16_t width = 0, height = 0;
    std::vector<uint32_t> argb;
    uint16_t tileWidth = 0, tileHeight = 0;
};

// The cell (cx, cy) of the level mirrored as asked, as text: its pixels with every
// transparent pixel (alpha 0) the same.
std::string cellText(const Level& level, int cx, int cy, bool h, bool v) {
    std::string text;
    for (int y = 0; y < level.tileHeight; ++y) {
        for (int x = 0; x < level.tileWidth; ++x) {
            const int sx = cx * level.tileWidth + (h ? level.tileWidth - 1 - x : x);
            const int sy = cy * level.tileHeight + (v ? level.tileHeight - 1 - y : y);
            uint32_t pixel = level.argb[static_cast<size_t>(sy * level.width + sx)];
            pixel = pixel >> 24 == 0 ? 0 : pixel;
            text.append(reinterpret_cast<const char*>(&pixel), sizeof pixel);
        }
    }
    return text;
}

// How many tiles the level holds: distinct cells, up to the mirrors counted, and the empty
// tile where it is always tile 0.
size_t distinctTiles(const Level& level, bool countH, bool countV, bool emptyTile) {
    std::set<std::string> kept;
    if (emptyTile) {
        kept.insert(std::string(size_t{level.tileWidth} * level.tileHeight * 4, '\0'));
    }
    for (int cy = 0; cy < level.height / level.tileHeight; ++cy) {
        for (int cx = 0; cx < level.width / level.tileWidth; ++cx) {
            const std::string as = cellText(level, cx, cy, false, false);
            bool found = kept.count(as) != 0;
            for (int f = 1; f < 4 && !found; ++f) {
                const bool h = f & 1, v = f & 2;
                if ((!h || countH) && (!v || countV)) {
                    found = kept.count(cellText(level, cx, cy, h, v)) != 0;
                }
            }
            if (!found) {
                kept.insert(as);
            }
        }
    }
    return kept.size();
}

// The level redrawn from the raw bytes of its tile set (rows) and its map: its numbers, row by
// row, as the plain raw bytes give them after their size words.
std::string redrawn(const std::string& tiles, const std::string& map, bool words) {
    const uint32_t mapWidth = word(map, 0), mapHeight = word(map, 2);
    const uint32_t tileWidth = word(tiles, word(tiles, 0)),
                   tileHeight = word(tiles, word(tiles, 0) + 2);
    std::string level(size_t{mapWidth} * tileWidth * mapHeight * tileHeight, '\0');
    for (uint32_t cy = 0; cy < mapHeight; ++cy) {
        for (uint32_t cx = 0; cx < mapWidth; ++cx) {
            const size_t cell = size_t{cy} * mapWidth + cx;
            const uint32_t entry =
                words ? word(map, 4 + 2 * cell) : static_cast<uint8_t>(map[4 + cell]);
            const uint32_t number = words ? entry & 0x3FFF : entry;
            const bool h = (entry & 0x8000) != 0, v = (entry & 0x4000) != 0;
            const size_t at = word(tiles, 2 * number);
            EXPECT_EQ(word(tiles, at), tileWidth);
            EXPECT_EQ(word(tiles, at + 2), tileHeight);
            for (uint32_t y = 0; y < tileHeight; ++y) {
                for (uint32_t x = 0; x < tileWidth; ++x) {
                    const uint32_t sx = h ? tileWidth - 1 - x : x;
                    const uint32_t sy = v ? tileHeight - 1 - y : y;
                    level[(size_t{cy} * tileHeight + y) * mapWidth * tileWidth +
                          size_t{cx} * tileWidth + x] = tiles[at + 4 + sy * tileWidth + sx];
                }
            }
        }
    }
    return level;
}

// Levels of repeated tiles, mirrored tiles, one tile, one cell, transparent tiles, 1x1 tiles
// and the largest tiles.
std::vector<Level> levels() {
    std::vector<Level> all;
    auto colour = [](uint32_t n) { return 0xFF000000u | (n * 0x3A1F07u & 0xFFFFFF) | 0x10; };
    {
        // Four tiles of 4x3, each placed as it is and mirrored every way, among transparent
        // cells.
        Level level{"mirrored tiles", 32, 12, {}, 4, 3};
        level.argb.resize(32 * 12);
        for (int cy = 0; cy < 4; ++cy) {
            for (int cx = 0; cx < 8; ++cx) {
                const int t = (cx + cy) % 5;  // 4: transparent
                const bool h = cx & 1, v = cx & 2;
                for (int y = 0; y < 3; ++y) {
                    for (int x = 0; x < 4; ++x) {
                        const int sx = h ? 3 - x : x, sy = v ? 2 - y : y;
                        const bool clear = t == 4 || (sx + sy + t) % 4 == 0;
                        level.argb[static_cast<size_t>((cy * 3 + y) * 32 + cx * 4 + x)] =
                            clear ? 0 : colour(static_cast<uint32_t>(t * 12 + sy * 4 + sx + 1));
                    }
                }
            }
        }
        all.push_back(level);
    }
    {
        // Symmetric tiles: equal to their own mirrors, so never marked mirrored.
        Level level{"symmetric tiles", 12, 6, {}, 3, 3};
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 12; ++x) {
                const int cx = x % 3, cy = y % 3;
                level.argb.push_back(colour(static_cast<uint32_t>(
                    (cx == 1 ? 1 : 2) + (cy == 1 ? 3 : 5) + (x / 3 + y / 3) % 2 * 7)));
            }
        }
        all.push_back(level);
    }
    all.push_back({"one tile, repeated", 16, 16, std::vector<uint32_t>(256, colour(3)), 4, 4});
    {
        Level level{"one cell", 20, 9, {}, 20, 9};
        for (uint32_t i = 0; i < 180; ++i) {
            level.argb.push_back(i % 7 == 0 ? 0 : colour(i % 50 + 1));
        }
        all.push_back(level);
    }
    {
        Level level{"1x1 tiles", 9, 4, {}, 1, 1};
        for (uint32_t i = 0; i < 36; ++i) {
            level.argb.push_back(i % 5 == 0 ? 0 : colour(i % 6));
        }
        all.push_back(level);
    }
    {
        Level level{"64x64 tiles", 128, 64, {}, 64, 64};
        for (uint32_t y = 0; y < 64; ++y) {
            for (uint32_t x = 0; x < 128; ++x) {
                level.argb.push_back(
                    colour((x % 64) * 3 + y / 8 + 1 + (x >= 64 && y == 5 ? 1u : 0u)));
            }
        }
        all.push_back(level);
    }
    {
        // A large level, cut on every core: 64 tiles of 16x16 placed mirrored at random.
        Level level{"a 4096x4096 level", 4096, 4096, {}, 16, 16};
        level.argb.resize(size_t{4096} * 4096);
        uint32_t seed = 7;
        for (uint32_t cy = 0; cy < 256; ++cy) {
            for (uint32_t cx = 0; cx < 256; ++cx) {
                seed = seed * 1103515245u + 12345u;
                const uint32_t t = (seed >> 16) % 64, flips = (seed >> 8) % 4;
                for (uint32_t y = 0; y < 16; ++y) {
                    for (uint32_t x = 0; x < 16; ++x) {
                        const uint32_t sx = flips & 1 ? 15 - x : x, sy = flips & 2 ? 15 - y : y;
                        const uint32_t n = (t * 37 + sx * 5 + sy * 11 + (sx * sy) % 7) % 40;
                        level.argb[size_t{cy * 16 + y} * 4096 + cx * 16 + x] =
                            n == 0 ? 0 : colour(n);
                    }
                }
            }
        }
        all.push_back(level);
    }
    return all;
}

TEST(Tiles, LevelsRedrawFromTheirTilesAndMaps) {
    struct Rules {
        std::vector<std::string> options;
        bool h, v, emptyTile;
    };
    const std::vector<Rules> rules = {
        {{}, false, false, false},
        {{"--tile-flips=h"}, true, false, false},
        {{"--tile-flips=v"}, false, true, false},
        {{"--tile-flips=hv"}, true, true, false},
        {{"--empty-tile"}, false, false, true},
        {{"--tile-flips=hv", "--empty-tile"}, true, true, true},
    };
    for (const Level& level : levels()) {
        for (const Rules& rule : rules) {
            if (level.width == 4096 && rule.options.size() == 1) {
                continue;  // the large level: no flips, and every flip with the empty tile
            }
            const std::string name = level.name + " " + ::testing::PrintToString(rule.options);
            ScratchDir dir;
            writeFile(dir / "lvl.tga", tga32(level.width, level.height, 0x20, level.argb));
            std::vector<std::string> arguments = rule.options;
            arguments.insert(arguments.end(), {"--tiles=" + std::to_string(level.tileWidth) + "x" +
                                                   std::to_string(level.tileHeight),
                                               "--format=bin", "lvl.tga"});
            const RunResult run = runMorvidex(dir.path(), arguments);
            ASSERT_EQ(run.status, 0) << name << run.out;
            ASSERT_EQ(
                runMorvidex(dir.path(), {"--format=bin", "-o", "plain.bin", "lvl.tga"}).status, 0);
            const std::string tiles = readFile(dir / "lvl.bin");
            const std::string map = readFile(dir / "lvl.map");
            const size_t count = word(tiles, 0) / 2;  // the table's words, one a tile
            EXPECT_EQ(count, distinctTiles(level, rule.h, rule.v, rule.emptyTile)) << name;
            const bool words = rule.h || rule.v || count > 256;
            ASSERT_EQ(map.size(), 4 + (words ? 2u : 1u) * (level.width / level.tileWidth) *
                                          (level.height / level.tileHeight))
                << name;
            EXPECT_TRUE(
                sameBytes(readFile(dir / "plain.bin").substr(4), redrawn(tiles, map, words)))
                << name;
            if (rule.emptyTile) {
                // Tile 0 is the wholly transparent one.
                EXPECT_EQ(
                    tiles.substr(word(tiles, 0) + 4, size_t{level.tileWidth} * level.tileHeight),
                    std::string(size_t{level.tileWidth} * level.tileHeight, '\0'))
                    << name;
            }
        }
    }
}

// The tile set is the sheet of each tile's first cell, in every pixel form and output format:
// the include of --tiles, from its frames' table to its map, is what --frames-from writes for
// those cells.
TEST(Tiles, TheTileSetIsTheSheetOfTheTilesFirstCells) {
    const Level level = levels().front();
    // Each distinct tile's first cell, found here.
    std::string json = "{\"frames\": [";
    std::set<std::string> seen;
    for (int cy = 0; cy < level.height / level.tileHeight; ++cy) {
        for (int cx = 0; cx < level.width / level.tileWidth; ++cx) {
            if (seen.insert(cellText(level, cx, cy, false, false)).second) {
                json += std::string(seen.size() == 1 ? "" : ",") +
                        "{\"frame\": {\"x\": " + std::to_string(cx * level.tileWidth) +
                        ", \"y\": " + std::to_string(cy * level.tileHeight) +
                        ", \"w\": 4, \"h\": 3}}";
            }
        }
    }
    json += "]}";
    for (const std::vector<std::string>& form :
         std::vector<std::vector<std::string>>{{},
                                               {"--sprite=runs"},
                                               {"--sprite=compiled"},
                                               {"--planar"},
                                               {"--planar", "--sprite=compiled"},
                                               {"--pack=lzsa1"},
                                               {"--mirror"}}) {
        const bool code = form.size() > 0 && form.back() == "--sprite=compiled";
        for (const std::string format : {"asm", "c", "bin"}) {
            if (code && format != "asm") {
                continue;
            }
            ScratchDir dir;
            writeFile(dir / "lvl.tga", tga32(level.width, level.height, 0x20, level.argb));
            writeFile(dir / "f.json", json);
            auto convert = [&](const std::string& how) {
                std::vector<std::string> arguments = form;
                arguments.insert(arguments.end(),
                                 {how, "--format=" + format, "-o", "out." + format, "lvl.tga"});
                const RunResult run = runMorvidex(dir.path(), arguments);
                EXPECT_EQ(run.status, 0) << run.out;
                return readFile(dir / ("out." + format));
            };
            std::string tiles = convert("--tiles=4x3");
            std::string sheet = convert("--frames-from=f.json");
            const std::string name = ::testing::PrintToString(form) + " " + format;
            if (format != "bin") {
                // From the frames' table (asm) or the first frame (C) to the map.
                const std::string first = format == "asm" ? "\r\nout dw " : "out_0_pixels[]";
                const size_t start = tiles.find(first);
                ASSERT_NE(start, std::string::npos) << name;
                const size_t end = tiles.find(
                    format == "asm" ? "\r\nout_map"
                                    : "\nstatic const unsigned char MORVIDEX_FAR out_map");
                ASSERT_NE(end, std::string::npos) << name;
                tiles = tiles.substr(start, end - start);
                const size_t sheetStart = sheet.find(first);
                ASSERT_NE(sheetStart, std::string::npos) << name;
                sheet = sheet.substr(sheetStart, tiles.size());
            }
            EXPECT_TRUE(sameBytes(sheet, tiles)) << name;
        }
    }
}

// The map as each format spells it: a db line a map row (dw with flip bits), the equates, a C
// array that compiles, and NAME.map beside the raw bytes, which the depfile names and
// --keep-unchanged leaves as it was.
TEST(Tiles, TheMapInEveryFormat) {
    // 3x2 cells of 2x2: A B A / B' A C, B' being B mirrored left to right.
    const uint32_t a = 0xFFFF0000, b = 0xFF00FF00, c = 0xFF0000FF;
    const std::vector<uint32_t> argb = {
        a, a, b, 0, a, a,  //
        a, 0, b, b, a, 0,  //
        0, b, a, a, c, c,  //
        b, b, a, 0, c, c,  //
    };
    ScratchDir dir;
    writeFile(dir / "lvl.tga", tga32(6, 4, 0x20, argb));
    RunResult run =
        runMorvidex(dir.path(), {"--tiles=2x2", "--equates", "--no-palette", "-o", "-", "lvl.tga"});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(run.out.ends_with("\r\nlvl_map db 0,1,0\r\n db 2,0,3\r\n")) << run.out;
    EXPECT_NE(run.out.find("lvl_width equ 2\r\nlvl_height equ 2\r\nlvl_colours equ 3\r\nlvl_first "
                           "equ 1\r\nlvl_tiles equ 4\r\nlvl_map_width equ 3\r\nlvl_map_height "
                           "equ 2\r\n"),
              std::string::npos)
        << run.out;
    run = runMorvidex(dir.path(),
                      {"--tiles=2x2", "--tile-flips=h", "--no-palette", "-o", "-", "lvl.tga"});
    EXPECT_TRUE(run.out.ends_with("\r\nlvl_map dw 0,1,0\r\n dw 32769,0,2\r\n")) << run.out;
    ASSERT_EQ(
        runMorvidex(dir.path(), {"--tiles=2x2", "--tile-flips=h", "--format=c", "lvl.tga"}).status,
        0);
    std::string failure;
    const std::optional<std::string> printed =
        runCProgram(dir.path(),
                    "#include <stdio.h>\n#include \"lvl.h\"\nint main(void) {\n    int k;\n"
                    "    for (k = 0; k < lvl_MAP_WIDTH * lvl_MAP_HEIGHT; ++k)\n"
                    "        printf(\"%u \", lvl_map[k]);\n    printf(\"/ %d\", lvl_TILES);\n"
                    "    return 0;\n}\n",
                    failure);
    ASSERT_TRUE(printed) << failure;
    EXPECT_EQ(*printed, "0 1 0 32769 0 2 / 3");
    // The raw bytes' map, named by the depfile and kept as it was when unchanged.
    run = runMorvidex(dir.path(), {"--tiles=2x2", "--format=bin", "--depfile=lvl.d",
                                   "--keep-unchanged", "lvl.tga"});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(readFile(dir / "lvl.map"), std::string("\3\0\2\0\0\1\0\2\0\3", 10));
    EXPECT_EQ(readFile(dir / "lvl.d"), "lvl.bin lvl.map: lvl.tga\n");
    struct stat before {};
    ASSERT_EQ(::stat((dir / "lvl.map").c_str(), &before), 0);
    ASSERT_EQ(runMorvidex(dir.path(), {"--tiles=2x2", "--format=bin", "--depfile=lvl.d",
                                       "--keep-unchanged", "lvl.tga"})
                  .status,
              0);
    struct stat after {};
    ASSERT_EQ(::stat((dir / "lvl.map").c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
}

// --write-tiles: levels cut one after another into one tile set (first met, level after
// level), written to its own file in the chosen format or as a PNG, each level's include its
// map alone; every level redraws from the set and its map, and the set holds the distinct
// tiles of all the levels. The depfile names the set; --keep-unchanged leaves it as it was.
TEST(Tiles, OneTileSetForManyLevels) {
    const Level first = levels().front();
    // The second level: the first's lower half, then cells of a tile of its own.
    Level second = first;
    second.name = "second";
    second.height = 6;
    second.argb.assign(first.argb.begin() + 32 * 6, first.argb.end());
    for (size_t i = 0; i < 32 * 3; ++i) {
        second.argb[i] = 0xFF000000u | static_cast<uint32_t>(0x804020 + i % 4);
    }
    ScratchDir dir;
    writeFile(dir / "a.tga", tga32(first.width, first.height, 0x20, first.argb));
    writeFile(dir / "b.tga", tga32(second.width, second.height, 0x20, second.argb));
    const std::vector<std::string> shared = {"--shared-palette", "--tiles=4x3", "--tile-flips=hv"};
    auto run = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), shared.begin(), shared.end());
        const RunResult result = runMorvidex(dir.path(), arguments);
        EXPECT_EQ(result.status, 0) << result.out;
    };
    run({"--format=bin", "--write-tiles=set.bin", "--write-palette=p.pal", "--depfile=d",
         "--keep-unchanged", "a.tga", "b.tga"});
    fs::create_directories(dir / "plain");
    ASSERT_EQ(runMorvidex(dir.path(), {"--shared-palette", "--format=bin", "--output-dir=plain",
                                       "a.tga", "b.tga"})
                  .status,
              0);
    const std::string set = readFile(dir / "set.bin");
    for (const char* level : {"a", "b"}) {
        const std::string map = readFile(dir / (std::string(level) + ".bin"));
        EXPECT_TRUE(sameBytes(readFile(dir / "plain" / (std::string(level) + ".bin")).substr(4),
                              redrawn(set, map, true)))
            << level;
    }
    // The distinct tiles of both levels, up to every mirror.
    Level both = first;
    both.height = static_cast<uint16_t>(first.height + second.height);
    both.argb.insert(both.argb.end(), second.argb.begin(), second.argb.end());
    EXPECT_EQ(word(set, 0) / 2, distinctTiles(both, true, true, false));
    EXPECT_EQ(readFile(dir / "d"), "a.bin b.bin set.bin p.pal: a.tga b.tga\n");
    struct stat before {};
    ASSERT_EQ(::stat((dir / "set.bin").c_str(), &before), 0);
    run({"--format=bin", "--write-tiles=set.bin", "--keep-unchanged", "a.tga", "b.tga"});
    struct stat after {};
    ASSERT_EQ(::stat((dir / "set.bin").c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    // In asm, the set is a sheet of tiles and each include the map alone.
    run({"--equates", "--write-tiles=set.inc", "a.tga", "b.tga"});
    const std::string include = readFile(dir / "set.inc");
    EXPECT_NE(include.find("set_tiles equ " + std::to_string(word(set, 0) / 2) + "\r\n"),
              std::string::npos)
        << include;
    const std::string level = readFile(dir / "b.inc");
    EXPECT_EQ(level.find(" dw 4,3 ; x,y size of icon"), std::string::npos) << level;
    EXPECT_NE(level.find("b_width equ 4\r\nb_height equ 3\r\n"), std::string::npos) << level;
    EXPECT_NE(level.find("\r\n\r\nb_map dw "), std::string::npos) << level;
    // As a picture: 16 tiles a row, each pixel its palette entry's colour as the VGA shows it,
    // transparent pixels see-through.
    run({"--write-tiles=set.png", "a.tga", "b.tga"});
    uint32_t width = 0, height = 0;
    const std::vector<uint32_t> shown = argbOfPng(readFile(dir / "set.png"), width, height);
    const size_t tiles = word(set, 0) / 2;
    ASSERT_EQ(width, 4 * std::min<size_t>(tiles, 16));
    ASSERT_EQ(height, 3 * ((tiles + 15) / 16));
    const std::string palette = readFile(dir / "p.pal");
    auto eight = [](char six) {
        return uint32_t(static_cast<uint8_t>(six) << 2 | static_cast<uint8_t>(six) >> 4);
    };
    for (size_t k = 0; k < tiles; ++k) {
        const size_t at = word(set, 2 * k) + 4;
        for (uint32_t y = 0; y < 3; ++y) {
            for (uint32_t x = 0; x < 4; ++x) {
                const auto number = static_cast<uint8_t>(set[at + y * 4 + x]);
                const uint32_t pixel = shown[(k / 16 * 3 + y) * width + k % 16 * 4 + x];
                if (number == 0) {
                    EXPECT_EQ(pixel >> 24, 0u) << "tile " << k;
                    continue;
                }
                const uint32_t expected = 0xFF000000u | eight(palette[3u * number]) << 16 |
                                          eight(palette[3u * number + 1]) << 8 |
                                          eight(palette[3u * number + 2]);
                EXPECT_EQ(pixel, expected) << "tile " << k << " at " << x << "," << y;
            }
        }
    }
}

// --pack packs each map's bytes as it packs blocks: NAME.map holds the size words and the
// packed entries, which unpack to the unpacked map's; the include's map lines are the same
// packed bytes, with NAME_map_packed and _unpacked among the equates.
TEST(Tiles, MapsArePackedAsBlocksAre) {
    const Level level = levels().front();
    ScratchDir dir;
    writeFile(dir / "lvl.tga", tga32(level.width, level.height, 0x20, level.argb));
    ASSERT_EQ(runMorvidex(dir.path(), {"--tiles=4x3", "--tile-flips=hv", "--format=bin", "-o",
                                       "plain.bin", "lvl.tga"})
                  .status,
              0);
    const std::string plain = readFile(dir / "plain.map");
    for (const auto& [option, format] :
         std::vector<std::pair<std::string, PackFormat>>{{"--pack=rle", PackFormat::Rle},
                                                         {"--pack=lzsa1", PackFormat::Lzsa1},
                                                         {"--pack=zx0", PackFormat::Zx0}}) {
        for (const std::string form : {"--format=bin", "--format=asm"}) {
            std::vector<std::string> arguments = {
                "--tiles=4x3", "--tile-flips=hv",
                option,        form,
                "-o",          form == "--format=bin" ? "lvl.bin" : "lvl.inc",
                "lvl.tga"};
            if (form == "--format=asm") {
                arguments.insert(arguments.begin(), "--equates");
            }
            const RunResult run = runMorvidex(dir.path(), arguments);
            ASSERT_EQ(run.status, 0) << run.out;
        }
        const std::string map = readFile(dir / "lvl.map");
        ASSERT_EQ(map.substr(0, 4), plain.substr(0, 4)) << option;
        const std::string packed = map.substr(4);
        const auto unpacked = unpackBytes(format, asBytes(packed));
        ASSERT_TRUE(unpacked) << option;
        EXPECT_TRUE(sameBytes(plain.substr(4), std::string(unpacked->begin(), unpacked->end())))
            << option;
        const std::string include = readFile(dir / "lvl.inc");
        EXPECT_NE(include.find("lvl_map_packed equ " + std::to_string(packed.size()) + "\r\n" +
                               "lvl_map_unpacked equ " + std::to_string(plain.size() - 4) + "\r\n"),
                  std::string::npos)
            << include;
        // The map's lines hold the packed bytes.
        std::string lines = include.substr(include.find("\r\nlvl_map db ") + 10);
        std::string bytes;
        for (size_t at = 0; at < lines.size();) {
            const size_t end = lines.find("\r\n", at);
            std::string line = lines.substr(at, end - at);
            line = line.substr(line.find("db ") + 3);
            for (size_t from = 0; from < line.size();) {
                const size_t comma = line.find(',', from);
                bytes += static_cast<char>(std::stoi(line.substr(from, comma - from)));
                from = comma == std::string::npos ? line.size() : comma + 1;
            }
            at = end + 2;
        }
        EXPECT_TRUE(sameBytes(packed, bytes)) << option;
    }
}

// --tileset: a tile set picture (as --write-tiles draws one) whose cells are tiles 0, 1, 2, ...:
// a level made of them keeps those numbers, a cell not among them is refused naming its place,
// and with --extend it is added after them and the set written back.
TEST(Tiles, AGivenTileSetKeepsItsNumbers) {
    const Level first = levels().front();
    Level second = first;
    for (size_t i = 0; i < 4 * 3; ++i) {  // one new tile, the first cell's
        const size_t x = i % 4, y = i / 4;
        second.argb[y * 32 + x] = 0xFF000000u | static_cast<uint32_t>(0x406080 + i);
    }
    ScratchDir dir;
    writeFile(dir / "a.tga", tga32(first.width, first.height, 0x20, first.argb));
    writeFile(dir / "b.tga", tga32(second.width, second.height, 0x20, second.argb));
    auto run = [&](std::vector<std::string> arguments) {
        return runMorvidex(dir.path(), arguments);
    };
    fs::create_directories(dir / "scratch");
    ASSERT_EQ(
        run({"--shared-palette", "--write-palette=p.pal", "--output-dir=scratch", "a.tga", "b.tga"})
            .status,
        0);
    const std::vector<std::string> tiles = {"--palette=p.pal", "--tiles=4x3", "--equates",
                                            "--no-palette"};
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> arguments = tiles;
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return run(arguments);
    };
    ASSERT_EQ(with({"--write-tiles=set.png", "a.tga"}).status, 0);
    const std::string firstMap = readFile(dir / "a.inc");
    const std::string firstSet = readFile(dir / "set.png");
    // The same level against its own tile set: the same map, the set as it was.
    RunResult result = with({"--tileset=set.png", "a.tga"});
    ASSERT_EQ(result.status, 0) << result.out;
    EXPECT_TRUE(sameBytes(firstMap, readFile(dir / "a.inc")));
    // A new cell is refused, naming it; nothing is written.
    fs::remove(dir / "b.inc");
    result = with({"--tileset=set.png", "b.tga"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out,
              "The cell at x 0, y 0 is no tile of the tile set set.png (--extend adds such tiles "
              "to it)");
    EXPECT_FALSE(fs::exists(dir / "b.inc"));
    // With --extend it is added after the set's tiles, and the set written back one tile larger.
    result = with({"--extend", "--tileset=set.png", "--write-tiles=set.png", "a.tga", "b.tga"});
    ASSERT_EQ(result.status, 0) << result.out;
    EXPECT_TRUE(sameBytes(firstMap, readFile(dir / "a.inc")));
    // The sets' tiles, counted by their includes.
    ASSERT_EQ(with({"--tileset=set.png", "--write-tiles=grown.inc", "a.tga"}).status, 0);
    const std::string grown = readFile(dir / "grown.inc");
    const size_t at = grown.find("grown_tiles equ ");
    ASSERT_NE(at, std::string::npos) << grown;
    const size_t after = std::stoul(grown.substr(at + 16));
    ASSERT_EQ(with({"--write-tiles=old.inc", "a.tga"}).status, 0);
    const std::string old = readFile(dir / "old.inc");
    const size_t before = std::stoul(old.substr(old.find("old_tiles equ ") + 14));
    EXPECT_EQ(after, before + 1);
    const std::string map = readFile(dir / "b.inc");
    EXPECT_NE(map.find("b_map dw " + std::to_string(before) + ","), std::string::npos) << map;
}

// What cannot be cut is refused and writes nothing: a picture that is not a whole number of
// tiles, and more distinct tiles than a map entry numbers.
TEST(Tiles, LevelsThatCannotBeCutAreRefused) {
    ScratchDir dir;
    writeFile(dir / "lvl.tga", tga24(10, 6, 0x20, std::vector<uint32_t>(60, 0x102030)));
    RunResult run = runMorvidex(dir.path(), {"--tiles=4x3", "lvl.tga"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "The picture's 10x6 pixels are not a whole number of 4x3 tiles");
    EXPECT_FALSE(fs::exists(dir / "lvl.inc"));
    // Every pair of 255 colours a tile of 2x1 (255 x 254 / 2 of them, up to a mirror, past
    // the 16,384 a map entry beside its flip bits numbers).
    std::vector<uint32_t> rgb;
    for (uint32_t first = 1; first <= 255; ++first) {
        for (uint32_t second = first + 1; second <= 255; ++second) {
            rgb.push_back(first * 0x010101u);
            rgb.push_back(second * 0x010101u);
        }
    }
    rgb.resize(254 * 256, 0x010101);
    writeFile(dir / "many.tga", tga24(254, 256, 0x20, rgb));
    run = runMorvidex(dir.path(), {"--tiles=2x1", "--tile-flips=h", "many.tga"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              "The level has more than 16384 distinct tiles, the most a map entry numbers beside "
              "its flip bits");
    run = runMorvidex(dir.path(), {"--tiles=2x1", "--equates", "many.tga"});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(readFile(dir / "many.inc").find("many_tiles equ 32386\r\n"), std::string::npos);
}

}  // namespace
}  // namespace morvidex::test
