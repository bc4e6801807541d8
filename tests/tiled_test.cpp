// Maps made in Tiled as inputs, written by the tests from Tiled's published formats (TMX and
// TMJ, every layer encoding, embedded and external tile sets, several tile sets, flips,
// infinite maps' chunks, groups): each comes out with the designer's tile numbers and flips,
// its tiles the tile sets' own; hostile maps are refused naming what is wrong.
#include <gtest/gtest.h>
#include <zlib.h>
#include <zstd.h>

#include <string>
#include <vector>

#include "maps/tiled_map.h"
#include "tests/test_support.h"

namespace morvidex::test {
namespace {

// Reads a 16-bit little-endian value. The casts to uint8_t keep bytes from 0x80 up from being
// sign-extended into the upper bits. The caller makes sure that at + 1 lies inside the string.
uint32_t word(const std::string& bytes, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at]) |
                                 static_cast<uint8_t>(bytes[at + 1]) << 8);
}

// Packs three bytes into 24 bits and writes them as four digits of six bits. At the end missing
// bytes count as zero and their digits become '=': the single byte 01 gives n = 0x010000 and the
// text "AQ==".
std::string base64(const std::string& bytes) {
    static const char* kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t n = static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << 16;
        n |= i + 1 < bytes.size() ? static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 1])) << 8
                                  : 0;
        n |= i + 2 < bytes.size() ? static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 2])) : 0;
        text += kDigits[n >> 18 & 63];
        text += kDigits[n >> 12 & 63];
        text += i + 1 < bytes.size() ? kDigits[n >> 6 & 63] : '=';
        text += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
    }
    return text;
}

// zlib (windowBits 15) or gzip (31) data of the bytes.
std::string deflated(const std::string& bytes, int windowBits) {
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    // One deflate call has to finish the whole stream, so the buffer is sized for the worst case
    // beforehand, with some bytes to spare.
    std::string out(deflateBound(&stream, bytes.size()) + 32, '\0');
    // next_in may be declared without const, hence the cast; deflate does not write to its input.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    // total_out counts the bytes really written; without the cut the unused zeros would follow the
    // stream as trailing data.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::string zstdOf(const std::string& bytes) {
    std::string out(ZSTD_compressBound(bytes.size()), '\0');
    // The call returns the compressed size, to which the buffer is cut. An error code would be a
    // size near the top of size_t, at which resize throws.
    out.resize(ZSTD_compress(out.data(), out.size(), bytes.data(), bytes.size(), 19));
    return out;
}

// Four bytes an ID, lowest first, the layout that the base64 encodings wrap: 0x80000002 becomes 02
// 00 00 80, with the flip flags in the last byte.
std::string littleEndian(const std::vector<uint32_t>& ids) {
    std::string bytes;
    for (uint32_t id : ids) {
        for (int k = 0; k < 4; ++k) {
            bytes += static_cast<char>(id >> (8 * k) & 0xFF);
        }
    }
    return bytes;
}

// Breaks the line after every third ID, the width of the test map. In a chunk of another width the
// breaks fall inside rows, so the reader has to go by the commas and the declared width, not by
// the lines.
std::string csv(const std::vector<uint32_t>& ids) {
    std::string text;
    for (size_t i = 0; i < ids.size(); ++i) {
        text += (i == 0 ? "" : i % 3 == 0 ? ",\n" : ",") + std::to_string(ids[i]);
    }
    return text;
}

// Two tile sets of 4x4 tiles: "ground" (6 tiles, 3 columns, margin 1, spacing 2, in
// ground.tga) and "things" (2 tiles, in things.tga); each tile's pixels a colour of its own
// pattern.
struct Tilesets {
    std::string ground, things;                // the pictures
    std::vector<std::vector<uint32_t>> tiles;  // the 8 tiles' pixels, 0xRRGGBB
};

Tilesets tilesets() {
    Tilesets sets;
    for (uint32_t t = 0; t < 8; ++t) {
        std::vector<uint32_t> tile;
        for (uint32_t i = 0; i < 16; ++i) {
            // Red tells the tile (20 to 216) and green the pixel (0 to 240), so a misplaced,
            // swapped or flipped tile gives different colours. No channel passes 255 and spills
            // into the next. The 128 pixels hold 26 blacks and 102 distinct other colours, few
            // enough for one 256-colour palette.
            tile.push_back((i * 7 + t * 3) % 5 == 0
                               ? 0x000000
                               : (20 + t * 28) << 16 | (i * 16) << 8 | (100 + i % 4 * 40));
        }
        sets.tiles.push_back(tile);
    }
    // ground: 3 columns x 2 rows, margin 1, spacing 2: 1 + 3 * 4 + 2 * 2 + 1 = 18 wide.
    std::vector<uint32_t> ground(18 * 12, 0xFF00FF);
    // Tiles start every 4 + 2 = 6 pixels after the margin of 1: tile 4, in column 1 and row 1,
    // starts at x 7, y 7. The magenta left between them is in no tile, so cutting at a wrong
    // offset brings in a foreign colour.
    for (uint32_t t = 0; t < 6; ++t) {
        for (uint32_t i = 0; i < 16; ++i) {
            const uint32_t x = 1 + t % 3 * 6 + i % 4, y = 1 + t / 3 * 6 + i / 4;
            ground[y * 18 + x] = sets.tiles[t][i];
        }
    }
    // Descriptor 0x20 stores the top row first, matching the order in which the buffer was filled.
    sets.ground = tga24(18, 12, 0x20, ground);
    std::vector<uint32_t> things(8 * 4);
    for (uint32_t t = 0; t < 2; ++t) {
        for (uint32_t i = 0; i < 16; ++i) {
            // No margin or spacing here: pixel 5 of the second tile lies at 1 * 8 + 4 + 1 = 13.
            // These two tiles follow ground's six in the common list.
            things[i / 4 * 8 + t * 4 + i % 4] = sets.tiles[6 + t][i];
        }
    }
    sets.things = tga24(8, 4, 0x20, things);
    return sets;
}

// An external set carries no firstgid, since the map that refers to it assigns the IDs. Its sizes
// must agree with the embedded form in tmx() and with the picture drawn in tilesets().
const char* kGroundTsx = R"(<?xml version="1.0" encoding="UTF-8"?>
<tileset version="1.10" tiledversion="1.10.2" name="ground" tilewidth="4" tileheight="4" spacing="2" margin="1" tilecount="6" columns="3">
 <image source="ground.tga" width="18" height="12"/>
</tileset>
)";
const char* kGroundTsj = R"({"columns":3, "image":"ground.tga", "imageheight":12, "imagewidth":18,
 "margin":1, "name":"ground", "spacing":2, "tilecount":6, "tiledversion":"1.10.2",
 "tileheight":4, "tilewidth":4, "type":"tileset", "version":"1.10"})";

// A 3x2 map's layer "Ground" of IDs, flips among them: ground's tiles 1 to 6 (IDs 1 to 6) and
// things' (IDs 7 and 8).
const std::vector<uint32_t> kIds = {1, 7, 3, 0x80000000u | 2, 0x40000000u | 8, 0xC0000000u | 6};
// What the map gives each cell: the tile's number (ID less 1), flips in bits 15 and 14.
const std::string kMapLine = "sheet_Ground_map dw 0,6,2\r\n dw 32769,16391,49157\r\n";

// Puts the caller's data element into the layer unchanged, so each test picks its encoding or its
// damage. "things" is embedded in either case and begins at ID 7, directly after ground's 1 to 6.
std::string tmx(const std::string& data, bool externalSet) {
    const std::string ground =
        externalSet
            ? R"( <tileset firstgid="1" source="ground.tsx"/>)"
            : R"( <tileset firstgid="1" name="ground" tilewidth="4" tileheight="4" spacing="2" margin="1" tilecount="6" columns="3">
  <image source="ground.tga" width="18" height="12"/>
 </tileset>)";
    // Several tests edit this text by searching for exact pieces of it, among them infinite="0",
    // orthogonal and width="3" height="2">. The last, with its closing bracket, matches the layer
    // and not the map element, so a change of attributes or their order here must be carried over
    // there.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<map version="1.10" tiledversion="1.10.2" orientation="orthogonal" renderorder="right-down" width="3" height="2" tilewidth="4" tileheight="4" infinite="0" nextlayerid="3" nextobjectid="1">
)" + ground +
           R"(
 <tileset firstgid="7" name="things" tilewidth="4" tileheight="4" tilecount="2" columns="2">
  <image source="things.tga" width="8" height="4"/>
 </tileset>
 <layer id="1" name="Ground" width="3" height="2">
  )" + data +
           R"(
 </layer>
 <objectgroup id="2" name="Spawns">
  <object id="1" x="4" y="4"/>
 </objectgroup>
</map>
)";
}

// The JSON twin of tmx(): the same sizes, IDs and object layer. The layer's text comes before a
// comma and the object layer, so it has to be one complete JSON object.
std::string tmj(const std::string& layer, bool externalSet) {
    const std::string ground =
        externalSet ? R"({"firstgid":1, "source":"ground.tsj"})"
                    : R"({"columns":3, "firstgid":1, "image":"ground.tga", "imageheight":12,
          "imagewidth":18, "margin":1, "name":"ground", "spacing":2, "tilecount":6,
          "tileheight":4, "tilewidth":4})";
    return R"({"compressionlevel":-1, "height":2, "infinite":false,
 "layers":[)" +
           layer + R"(,
  {"draworder":"topdown", "id":2, "name":"Spawns", "objects":[], "opacity":1,
   "type":"objectgroup", "visible":true, "x":0, "y":0}],
 "nextlayerid":3, "nextobjectid":1, "orientation":"orthogonal", "renderorder":"right-down",
 "tiledversion":"1.10.2", "tileheight":4,
 "tilesets":[)" +
           ground + R"(,
  {"columns":2, "firstgid":7, "image":"things.tga", "imageheight":4, "imagewidth":8,
   "margin":0, "name":"things", "spacing":0, "tilecount":2, "tileheight":4, "tilewidth":4}],
 "tilewidth":4, "type":"map", "version":"1.10", "width":3})";
}

// Data goes in as raw JSON, so an array is passed as it is and base64 text with its own quotes.
// The encoding is further members of the object and has to begin with a comma; left empty, the
// data is a plain array.
std::string tmjLayer(const std::string& data, const std::string& encoding = "") {
    return R"({"data":)" + data + encoding +
           R"(, "height":2, "id":1, "name":"Ground", "opacity":1, "type":"tilelayer",
   "visible":true, "width":3, "x":0, "y":0})";
}

TEST(Tiled, MapsInEveryEncodingGiveTheDesignersNumbersAndFlips) {
    const Tilesets sets = tilesets();
    const std::string ids = littleEndian(kIds);
    std::string tiles;
    for (uint32_t id : kIds) {
        // The flip flags stay in the decimal number, so 0x80000002 is written as 2147483650 and
        // needs unsigned reading.
        tiles += "<tile gid=\"" + std::to_string(id) + "\"/>";
    }
    std::string array = "[";
    for (size_t i = 0; i < kIds.size(); ++i) {
        array += (i == 0 ? "" : ",") + std::to_string(kIds[i]);
    }
    array += "]";
    // An infinite map: the layer in two chunks, one of them left of and above the origin.
    const std::string infiniteTmx = [&] {
        // The chunks cover x -2 to 0 and y -1 to 0, which is 3x2 cells again. The first holds the
        // left two columns, IDs 0, 1, 3 and 4 of kIds, the second the right column, 2 and 5. Put
        // together and moved to the origin they must give the same map as the finite cases.
        std::string map = tmx(R"(<data encoding="csv"><chunk x="-2" y="-1" width="2" height="2">)" +
                                  csv({kIds[0], kIds[1], kIds[3], kIds[4]}) +
                                  R"(</chunk><chunk x="0" y="-1" width="1" height="2">)" +
                                  csv({kIds[2], kIds[5]}) + "</chunk></data>",
                              false);
        map.replace(map.find("infinite=\"0\""), 12, "infinite=\"1\"");
        return map;
    }();
    struct Case {
        std::string name, file, text;
        bool externalSet;
    };
    // The cases differ in how the map is written and not in what it says, so all of them are held
    // to one expected result. The .json name checks that the JSON form is known by that extension
    // as well as by .tmj.
    const std::vector<Case> cases = {
        {"TMX, CSV", "m.tmx", tmx(R"(<data encoding="csv">)" + csv(kIds) + "</data>", false),
         false},
        {"TMX, base64", "m.tmx",
         tmx(R"(<data encoding="base64">)" + base64(ids) + "</data>", false), false},
        {"TMX, base64 of zlib", "m.tmx",
         tmx(R"(<data encoding="base64" compression="zlib">)" + base64(deflated(ids, 15)) +
                 "</data>",
             false),
         false},
        {"TMX, base64 of gzip", "m.tmx",
         tmx(R"(<data encoding="base64" compression="gzip">)" + base64(deflated(ids, 31)) +
                 "</data>",
             false),
         false},
        {"TMX, base64 of zstd", "m.tmx",
         tmx(R"(<data encoding="base64" compression="zstd">)" + base64(zstdOf(ids)) + "</data>",
             false),
         false},
        {"TMX, tile elements", "m.tmx", tmx("<data>" + tiles + "</data>", false), false},
        {"TMX, an external .tsx", "m.tmx",
         tmx(R"(<data encoding="csv">)" + csv(kIds) + "</data>", true), true},
        {"TMX, infinite", "m.tmx", infiniteTmx, false},
        {"TMJ, an array", "m.tmj", tmj(tmjLayer(array), false), false},
        {"TMJ, base64 of zlib", "m.tmj",
         tmj(tmjLayer("\"" + base64(deflated(ids, 15)) + "\"",
                      R"(, "encoding":"base64", "compression":"zlib")"),
             false),
         false},
        {"TMJ, an external .tsj", "m.json", tmj(tmjLayer(array), true), true},
        {"TMJ, in a group", "m.tmj",
         tmj(R"({"id":5, "name":"Back", "type":"group", "layers":[)" + tmjLayer(array) + "]}",
             false),
         false},
    };
    for (const Case& c : cases) {
        // A fresh directory for each case, so no output of an earlier case can satisfy a check.
        ScratchDir dir;
        writeFile(dir / "ground.tga", sets.ground);
        writeFile(dir / "things.tga", sets.things);
        // Both external sets are written every time, though at most one is named by the map; the
        // dependency file below shows that the other is not listed.
        writeFile(dir / "ground.tsx", kGroundTsx);
        writeFile(dir / "ground.tsj", kGroundTsj);
        writeFile(dir / c.file, c.text);
        const RunResult run = runMorvidex(
            dir.path(), {"--equates", "--label=sheet", "--depfile=d", "-o", "sheet.inc", c.file});
        ASSERT_EQ(run.status, 0) << c.name << run.out;
        // The object layer costs a warning and not the run: the status is 0 and the map is still
        // written.
        EXPECT_EQ(run.err,
                  "morvidex: warning: the object layer 'Spawns' is passed over: only tile layers "
                  "become maps\n")
            << c.name;
        const std::string include = readFile(dir / "sheet.inc");
        // The label and the layer's name make up the map's name, and the map closes the include
        // file.
        EXPECT_TRUE(include.ends_with("\r\n" + kMapLine)) << c.name << "\n" << include;
        EXPECT_NE(include.find("sheet_tiles equ 8\r\nsheet_Ground_map_width equ 3\r\n"
                               "sheet_Ground_map_height equ 2\r\n"),
                  std::string::npos)
            << c.name;
        // The dependencies stand in a fixed order: the map, then the external tile set if there is
        // one, then the pictures of both sets.
        EXPECT_EQ(readFile(dir / "d"),
                  "sheet.inc: " + c.file +
                      (c.externalSet ? c.file == "m.tmx" ? " ground.tsx" : " ground.tsj" : "") +
                      " ground.tga things.tga\n")
            << c.name;
        // The tiles are the tile sets' own, in their order: their raw bytes against each
        // tile's colours, numbered by the palette of the tiles' colours.
        ASSERT_EQ(runMorvidex(dir.path(), {"--format=bin", "--label=sheet", "-o", "sheet.bin",
                                           "--write-palette=p.pal", c.file})
                      .status,
                  0)
            << c.name;
        const std::string bin = readFile(dir / "sheet.bin");
        const std::string palette = readFile(dir / "p.pal");
        for (size_t k = 0; k < 8; ++k) {
            // Word k of the file is the offset of tile k, and its sixteen pixels begin four bytes
            // after that, one byte each.
            const size_t at = word(bin, 2 * k) + 4;
            for (size_t i = 0; i < 16; ++i) {
                const uint32_t colour = sets.tiles[k][i];
                const auto number = static_cast<uint8_t>(bin[at + i]);
                // Black has the fixed number 0, so it is checked by number and not looked up in
                // the palette.
                if (colour == 0) {
                    EXPECT_EQ(number, 0) << c.name << " tile " << k;
                    continue;
                }
                // A number of 0 here would mean that a visible colour was turned into black.
                ASSERT_GT(number, 0) << c.name << " tile " << k;
                // The palette keeps the top six bits of a channel. The first pixel of tile 1 has
                // red 48, green 0 and blue 100, so its entry must be the bytes 12, 0, 25.
                const auto six = [&](int shift) {
                    return static_cast<char>((colour >> shift & 0xFF) >> 2);
                };
                EXPECT_EQ(palette.substr(3u * number, 3), std::string({six(16), six(8), six(0)}))
                    << c.name << " tile " << k << " pixel " << i;
            }
        }
        // The raw bytes' map: its size words, then each entry.
        const std::string map = readFile(dir / "sheet.map");
        // Two size words and six entries of two bytes make 16 bytes; checking this first keeps the
        // reads below inside the string.
        ASSERT_EQ(map.size(), 4u + 2 * 6) << c.name;
        // An entry is the ID less 1, plus 32768 for a horizontal and 16384 for a vertical flip:
        // 0x80000002 gives 1 + 32768 = 32769, 0x40000008 gives 7 + 16384 = 16391, and 0xC0000006
        // gives 5 + 49152 = 49157.
        const std::vector<uint32_t> entries = {0, 6, 2, 32769, 16391, 49157};
        for (size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(word(map, 4 + 2 * i), entries[i]) << c.name << " cell " << i;
        }
    }
}

// Every prefix of a map and of a tile set, in either form, cut before its last closing
// character, is refused: a cut file is never read as a smaller map.
TEST(Tiled, EveryPrefixIsRefused) {
    std::string array = "[";
    for (size_t i = 0; i < kIds.size(); ++i) {
        array += (i == 0 ? "" : ",") + std::to_string(kIds[i]);
    }
    array += "]";
    struct File {
        std::string text;
        bool json, tileset;
    };
    const std::vector<File> files = {
        {tmx(R"(<data encoding="csv">)" + csv(kIds) + "</data>", false), false, false},
        {tmj(tmjLayer(array), false), true, false},
        {kGroundTsx, false, true},
        {kGroundTsj, true, true},
    };
    for (const File& file : files) {
        // The whole text must be readable first; otherwise every prefix might be refused for some
        // unrelated reason and the loop would prove nothing.
        ASSERT_TRUE(file.tileset ? bool(readTiledTileset(asBytes(file.text), file.json))
                                 : bool(readTiledMap(asBytes(file.text), file.json)));
        // The cuts stop at the last closing character. Beyond it just trailing white space could
        // be missing, and that text is still complete.
        const size_t end = file.text.find_last_of(file.json ? '}' : '>');
        // Starting from 0 takes in the empty file as well.
        for (size_t cut = 0; cut < end; ++cut) {
            const std::string prefix = file.text.substr(0, cut);
            const bool read = file.tileset ? bool(readTiledTileset(asBytes(prefix), file.json))
                                           : bool(readTiledMap(asBytes(prefix), file.json));
            EXPECT_FALSE(read) << "cut at " << cut << " of\n" << file.text;
        }
    }
}

// Empty cells take tile 0 with --empty-tile (every tile of the sets one more), and are refused
// without it; maps Tiled cannot have drawn, or that ask more than a map entry holds, are
// refused naming the layer, the cell or the tile set; a zlib bomb is inflated no further than
// the layer's cells.
TEST(Tiled, EmptyCellsAndHostileMaps) {
    const Tilesets sets = tilesets();
    ScratchDir dir;
    writeFile(dir / "ground.tga", sets.ground);
    writeFile(dir / "things.tga", sets.things);
    const std::vector<uint32_t> withEmpty = {1, 0, 3, 2, 8, 0};
    // With tile 0 kept for empty cells the other tiles move up by one, so an entry equals its ID:
    // 1,0,3 and 2,8,0.
    writeFile(dir / "m.tmx", tmx(R"(<data encoding="csv">)" + csv(withEmpty) + "</data>", false));
    RunResult run = runMorvidex(dir.path(), {"--empty-tile", "--label=sheet", "-o", "-", "m.tmx"});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(run.out.ends_with("\r\nsheet_Ground_map db 1,0,3\r\n db 2,8,0\r\n")) << run.out;
    // Without the option the first empty cell, the second of the top row, stops the run.
    run = runMorvidex(dir.path(), {"m.tmx"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              "The map m.tmx cannot be used: the layer 'Ground' has an empty cell at x 1, y 0; "
              "--empty-tile numbers empty cells 0");
    // Only the tiles used, renumbered in their order: IDs 1, 2, 3 and 8 become 1 to 4.
    run = runMorvidex(dir.path(), {"--empty-tile", "--tiles-used", "--equates", "--label=sheet",
                                   "-o", "-", "m.tmx"});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(run.out.ends_with("\r\nsheet_Ground_map db 1,0,3\r\n db 2,4,0\r\n")) << run.out;
    // Four used tiles and the empty one make 5.
    EXPECT_NE(run.out.find("sheet_tiles equ 5\r\n"), std::string::npos) << run.out;
    // 16 MiB of equal bytes shrink to a small text, while the layer's six cells need 24 bytes. The
    // reader has to stop there and not unpack the rest.
    const std::string bomb = base64(deflated(std::string(size_t{16} << 20, '\1'), 15));
    struct Case {
        std::string name, text, message;
    };
    // The sets end at ID 8, so 9 is the first ID without a tile. 536870913 is 0x20000000 + 1, tile
    // ID 1 with the diagonal flag, for which a map entry has no bit beside those of the two other
    // flips.
    const std::vector<Case> cases = {
        {"an ID past every tile set", tmx(R"(<data encoding="csv">1,2,3,4,5,9</data>)", false),
         "the layer 'Ground' has the tile ID 9 at x 2, y 1, which no tile set holds"},
        {"a diagonal flip", tmx(R"(<data encoding="csv">1,2,3,4,5,536870913</data>)", false),
         "the layer 'Ground' turns the tile at x 2, y 1 about its diagonal, which a map entry "
         "cannot hold"},
        {"too few IDs", tmx(R"(<data encoding="csv">1,2,3,4,5</data>)", false),
         "the layer 'Ground''s data gives 5 IDs for its 6 cells"},
        {"a zlib bomb",
         tmx(R"(<data encoding="base64" compression="zlib">)" + bomb + "</data>", false),
         "the layer 'Ground''s zlib data is damaged or does not unpack to its 6 cells"},
        {"damaged zstd", tmx(R"(<data encoding="base64" compression="zstd">AAAA</data>)", false),
         "the layer 'Ground''s zstd data is damaged or does not unpack to its 6 cells"},
        {"a zstd bomb",
         tmx(R"(<data encoding="base64" compression="zstd">)" +
                 base64(zstdOf(std::string(size_t{16} << 20, '\1'))) + "</data>",
             false),
         "the layer 'Ground''s zstd data is damaged or does not unpack to its 6 cells"},
        {"lz4", tmx(R"(<data encoding="base64" compression="lz4">AAAA</data>)", false),
         "the layer 'Ground' is compressed with 'lz4', which is not read (zlib, gzip and zstd "
         "are)"},
        {"a huge layer",
         [] {
             std::string map = tmx(R"(<data encoding="csv">1</data>)", false);
             // The layer also has a single ID for its cells, yet the message expected is about the
             // size: the limits are checked before the data is counted.
             map.replace(map.find(R"(width="3" height="2">)"), 21, R"(width="100000" height="2">)");
             return map;
         }(),
         "the layer 'Ground' is 100000x2 cells; a layer has 1 to 65535 each way and at most "
         "16777216 cells"},
        {"an isometric map",
         [] {
             std::string map = tmx(R"(<data encoding="csv">1,2,3,4,5,6</data>)", false);
             map.replace(map.find("orthogonal"), 10, "isometric");
             return map;
         }(),
         "it is an isometric map; only orthogonal maps are read"},
        {"a missing picture",
         [] {
             std::string map = tmx(R"(<data encoding="csv">1,2,3,4,5,6</data>)", false);
             // The map now names a picture that was never written to the directory, while ground's
             // is still there, so the message must name the set at fault.
             map.replace(map.find("things.tga"), 10, "nothing.tga");
             return map;
         }(),
         "the tile set 'things''s picture nothing.tga cannot be read"},
        {"groups nested past 64",
         [] {
             std::string map = tmx(R"(<data encoding="csv">1,2,3,4,5,6</data>)", false);
             std::string groups;
             // The 100 groups are properly closed, so the XML is well formed and the depth is the
             // one reason for refusal.
             for (int i = 0; i < 100; ++i) {
                 groups += "<group>";
             }
             for (int i = 0; i < 100; ++i) {
                 groups += "</group>";
             }
             map.replace(map.find("</map>"), 6, groups + "</map>");
             return map;
         }(),
         "its groups of layers nest deeper than 64"},
        {"not XML", "<map", "it is not XML (Error parsing start element tag at byte 3)"},
    };
    for (const Case& c : cases) {
        writeFile(dir / "m.tmx", c.text);
        run = runMorvidex(dir.path(), {"m.tmx"});
        EXPECT_EQ(run.status, 1) << c.name;
        // The whole output is compared, so a second message or other wording fails too.
        EXPECT_EQ(run.out, "The map m.tmx cannot be used: " + c.message) << c.name;
        // The runs above wrote to standard output or were refused, so an m.inc found here could
        // come just from one of these cases.
        EXPECT_FALSE(fs::exists(dir / "m.inc")) << c.name;
    }
    // JSON nested past its bound.
    writeFile(dir / "m.tmj", std::string(100000, '[') + std::string(100000, ']'));
    // The brackets balance, so the text is valid JSON and is refused for its depth alone. The
    // bound has to apply while reading, before 100000 levels are entered.
    run = runMorvidex(dir.path(), {"m.tmj"});
    EXPECT_EQ(run.out, "The map m.tmj cannot be used: it nests deeper than 64 levels");
}

}  // namespace
}  // namespace morvidex::test
