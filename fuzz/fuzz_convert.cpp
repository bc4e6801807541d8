// libFuzzer target: arbitrary bytes through the converter's own in-memory path (analyse:
// check, decode, collect; then write the include text into memory) at index offsets 0, 1 and
// 255, and numbered by a palette made of the first bytes (with nearest matching and without).
// Beyond surviving, it checks that a refused input keeps no pixels, that an accepted one
// gives a well-formed file holding exactly width x height pixel values within a fixed bound
// of bytes, each within the palette's numbers, and that a make rule of names made of the bytes
// reads back as those names. The image is also read again with an alpha threshold and opaque
// black taken from the bytes, and reduced to a number of colours with a dither also taken
// from them: at most that many colours, each a 6-bit colour once, the same bytes each time.
// The bytes are read as a sheet's JSON frame data too, and the image cut into frames (by a
// grid the bytes give, and by that data where it is some): every frame's block holds its
// size line and exactly its pixels. In each way of numbering (own colours, transparency by
// flags, a palette) the raw bytes as runs and as planes read back to the plain rows, and
// compiled code, run on a model screen, stores exactly the visible pixels. A PNG the quick
// decoding takes must be one the careful, row-by-row decoding takes to the same picture.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/make_rule.h"
#include "driver/reduce_colours.h"
#include "image/analysed_image.h"
#include "image/expand_indices.h"
#include "image/frame_data.h"
#include "image/frame_rect.h"
#include "image/input_format.h"
#include "image/png_decoder.h"
#include "maps/tiled_map.h"
#include "output/blocks/compiled_sprite.h"
#include "output/memory_sink.h"
#include "output/tile_picture.h"
#include "output/write_include_file.h"
#include "pack/pack_format.h"
#include "palette/palette.h"
#include "palette/palette_file.h"
#include "palette/palette_index.h"
#include "palette/palette_match.h"
#include "tiles/tile_set.h"
#include "tiles/tile_sheet.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& text) {
    std::fprintf(stderr, "fuzz check failed: %s\n%.400s\n", what, text.c_str());
    std::abort();
}

// Reads one line ending in CR LF from `at`; false at the end of the text or without CR LF.
bool nextLine(std::string_view text, size_t& at, std::string_view& line) {
    const size_t end = text.find("\r\n", at);
    if (end == std::string_view::npos) {
        return false;
    }
    line = text.substr(at, end - at);
    at = end + 2;
    return true;
}

// Counts the values of a data line " db v,v,...": digits separated by single commas.
bool countValues(std::string_view line, uint64_t& values) {
    if (!line.starts_with(" db ")) {
        return false;
    }
    line.remove_prefix(4);
    bool digit = false;
    for (char ch : line) {
        if (ch >= '0' && ch <= '9') {
            digit = true;
        } else if (ch == ',' && digit) {
            ++values;
            digit = false;
        } else {
            return false;
        }
    }
    if (!digit) {
        return false;
    }
    ++values;
    return true;
}

// An independent reading of the include file's structure.
void checkInclude(const std::string& text, const morvidex::Picture& image, uint16_t count) {
    std::string_view line;
    size_t at = 0;
    const std::string header = "; number of colours detected: " + std::to_string(count);
    if (!nextLine(text, at, line) || line != header) {
        fail("header line", text);
    }
    if (!nextLine(text, at, line) || !line.empty()) {
        fail("empty line after the header", text);
    }
    const bool blackEntry = count == 0 || count == 255;
    if (!nextLine(text, at, line) || !line.starts_with("fuzzpalette db ")) {
        fail("palette label", text);
    }
    for (uint32_t i = blackEntry ? 0 : 1; i < count; ++i) {
        if (!nextLine(text, at, line) || !line.starts_with(" db 0")) {
            fail("colour line", text);
        }
    }
    if (!nextLine(text, at, line) || !line.empty()) {
        fail("empty line after the palette", text);
    }
    const std::string size = "fuzz dw " + std::to_string(image.width) + "," +
                             std::to_string(image.height) + " ; x,y size of icon";
    if (!nextLine(text, at, line) || line != size) {
        fail("size line", text);
    }
    uint64_t values = 0;
    while (at < text.size()) {
        if (!nextLine(text, at, line) || !countValues(line, values) || line.size() > 245) {
            fail("data line", text);
        }
    }
    if (values != image.pixelCount()) {
        fail("pixel value count", text);
    }
    const uint64_t bound = 200 + 40 * 1001 + 6 * image.pixelCount() + 8 * uint64_t{image.height};
    if (text.size() > bound) {
        fail("output size", text);
    }
}

}  // namespace

// The same bytes as a palette file under each name whose extension changes how it is read:
// a fault, or 1 to 256 entries of 6-bit values.
void checkPaletteReading(std::span<const uint8_t> bytes) {
    using namespace morvidex;
    for (const char* name : {"fuzz.pal", "fuzz.act", "fuzz.tga", "fuzz.inc", "fuzz.gpl"}) {
        const PaletteRead read = readPaletteFile(bytes, name);
        if (!read) {
            if (read.failure().message.empty()) {
                fail("palette fault without a text", name);
            }
            continue;
        }
        const size_t count = read->entries.size();
        if (count == 0 || count > kDacEntries) {
            fail("palette entry count", std::to_string(count));
        }
        for (const Rgb6& entry : read->entries) {
            if (entry.red > 63 || entry.green > 63 || entry.blue > 63) {
                fail("palette value above 63", name);
            }
        }
    }
}

// The rule as make reads it back: the names split at blanks that are not escaped, each
// unescaped.
std::vector<std::string> readRule(const std::string& rule) {
    std::vector<std::string> names(1);
    for (size_t i = 0; i + 1 < rule.size(); ++i) {  // the last character is the newline
        const char ch = rule[i];
        if (ch == '\\') {
            size_t run = 0;
            while (i + run < rule.size() && rule[i + run] == '\\') {
                ++run;
            }
            const char next = rule[i + run];
            if (next == ' ' || next == '#') {
                names.back().append(run / 2, '\\');  // doubled before a blank or '#'
                names.back() += next;
                i += run;
                continue;
            }
            if (run == 1 && (next == ':' || next == '*' || next == '?' || next == '[')) {
                names.back() += next;
                ++i;
                continue;
            }
            names.back().append(run, '\\');
            i += run - 1;
        } else if (ch == '$' && rule[i + 1] == '$') {
            names.back() += '$';
            ++i;
        } else if (ch == ':' && names.size() == 1) {
            names.emplace_back();
            ++i;  // the blank after it, before the first input
            if (rule[i] != ' ') {
                --i;
            }
        } else if (ch == ' ') {
            names.emplace_back();
        } else {
            names.back() += ch;
        }
    }
    return names;
}

// The bytes packed in each format unpack back to themselves; read as packed data, they are
// refused or unpack within the bound (the sanitizers watch every read and write).
void checkPacking(std::span<const uint8_t> bytes) {
    using namespace morvidex;
    const std::span<const uint8_t> block = bytes.first(std::min<size_t>(bytes.size(), 1024));
    for (const PackFormat format : {PackFormat::Rle, PackFormat::Lzsa1, PackFormat::Zx0}) {
        const std::vector<uint8_t> packed = packBytes(format, block);
        const auto back = unpackBytes(format, packed);
        if (!back || !std::equal(back->begin(), back->end(), block.begin(), block.end())) {
            fail("packed bytes do not unpack to themselves", "");
        }
        if (const auto unpacked = unpackBytes(format, bytes, 1 << 16);
            unpacked && unpacked->size() > (1u << 16)) {
            fail("unpacked past its bound", "");
        }
    }
}

// Names made of the bytes (split at zero bytes), where make can read them, written as a rule
// and read back.
void checkMakeRule(std::span<const uint8_t> bytes) {
    using namespace morvidex;
    std::vector<std::string> names(1);
    for (uint8_t byte : bytes.first(std::min<size_t>(bytes.size(), 64))) {
        if (byte == 0) {
            names.emplace_back();
        } else {
            names.back() += static_cast<char>(byte);
        }
    }
    if (names.size() < 2) {
        return;  // a rule has its include and at least one input
    }
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i].empty() || unwritableInRule(names[i], i == 0)) {
            return;  // refused before a rule is written
        }
    }
    const std::vector<std::string> inputs(names.begin() + 1, names.end());
    const std::string rule = makeRule(std::span(names).first(1), inputs);
    if (readRule(rule) != names) {
        fail("make rule read back", rule);
    }
}

// The image numbered by a palette of the first bytes' 6-bit values: the include holds every
// pixel, each a number of the palette.
void checkPaletteMode(std::span<const uint8_t> bytes, const morvidex::AnalysedImage& analysed) {
    using namespace morvidex;
    Palette palette;
    const size_t entries = 1 + (bytes.empty() ? 0 : bytes[0] % 256);
    for (size_t k = 0; k < entries; ++k) {
        auto at = [&](size_t i) { return i < bytes.size() ? bytes[i] & 63 : 0; };
        palette.entries.push_back({static_cast<uint8_t>(at(3 * k + 1)),
                                   static_cast<uint8_t>(at(3 * k + 2)),
                                   static_cast<uint8_t>(at(3 * k + 3))});
    }
    for (const bool nearest : {false, true}) {
        PaletteIndex index(palette);
        const PaletteMatch match = matchPalette(analysed.picture(), index, std::nullopt, nearest);
        if (nearest && !match.complete) {
            fail("nearest matching left a pixel out", "");
        }
        if (!match.complete) {
            continue;
        }
        IncludeOptions options{.indexOffset = 0, .label = "fuzz"};
        options.byPalette.emplace(
            ByPalette{palette, index, 0, 0, static_cast<uint16_t>(match.used.count())});
        MemorySink sink;
        if (writeIncludeFile(sink, analysed, options)) {
            fail("memory sink refused bytes", sink.text);
        }
        const std::string& text = sink.text;
        const size_t rows = text.find(" ; x,y size of icon\r\n");
        if (!text.starts_with(
                "; number of colours detected: " + std::to_string(match.used.count()) + "\r\n") ||
            rows == std::string::npos) {
            fail("palette mode layout", text);
        }
        uint64_t values = 0;
        std::string_view line;
        size_t at = rows + 21;
        while (at < text.size()) {
            if (!nextLine(text, at, line) || !countValues(line, values)) {
                fail("palette mode data line", text);
            }
            for (size_t i = 4, number = 0; i <= line.size(); ++i) {
                if (i == line.size() || line[i] == ',') {
                    if (number >= entries) {
                        fail("a pixel numbered past the palette", std::string(line));
                    }
                    number = 0;
                } else {
                    number = number * 10 + static_cast<size_t>(line[i] - '0');
                }
            }
        }
        if (values != analysed.picture().pixelCount()) {
            fail("palette mode pixel value count", text);
        }
    }
}

// The C header and the raw bytes of the same image: the header whole from its guard to its
// end, the raw bytes the two sizes and a byte a pixel.
void checkOtherFormats(const morvidex::AnalysedImage& analysed) {
    using namespace morvidex;
    const Picture& picture = analysed.picture();
    MemorySink header;
    if (writeIncludeFile(header, analysed, {.label = "fuzz", .format = OutputFormat::C}) ||
        !header.text.starts_with("/* made by morvidex: ") ||
        header.text.find("#ifndef FUZZ_MORVIDEX_H\n") == std::string::npos ||
        !header.text.ends_with("};\n\n#endif\n")) {
        fail("C header", header.text);
    }
    MemorySink bytes;
    if (writeIncludeFile(bytes, analysed, {.label = "fuzz", .format = OutputFormat::Bin}) ||
        bytes.text.size() != 4 + picture.pixelCount() ||
        static_cast<uint8_t>(bytes.text[0]) != (picture.width & 0xFF) ||
        static_cast<uint8_t>(bytes.text[3]) != (picture.height >> 8)) {
        fail("raw bytes", std::to_string(bytes.text.size()));
    }
}

// An indexed picture's own numbers agree with its colours: each opaque pixel is its palette
// entry's colour, as the file's palette (the one --indexed numbers by) gives it.
void checkIndices(std::span<const uint8_t> bytes, const morvidex::AnalysedImage& analysed) {
    using namespace morvidex;
    const Picture& picture = analysed.picture();
    if (!picture.indices) {
        return;
    }
    std::vector<ColourKey> palette;
    uint16_t first = 0;
    if (inputFormatOf(bytes).readPalette(bytes, palette, first) != ImageError::None) {
        fail("an indexed picture whose palette cannot be read", "");
    }
    for (uint64_t k = 0; k < std::min<uint64_t>(picture.pixelCount(), 4096); ++k) {
        if (picture.transparent && picture.transparent[k] != 0) {
            continue;
        }
        const uint8_t index = picture.indices[k];
        if (index >= palette.size() || keyOf(picture.pixels.data() + 3 * k) != palette[index]) {
            fail("a pixel's index and its colour disagree", std::to_string(k));
        }
    }
}

// The picture's colour-cycling ranges and one more made of the bytes, as equates and a table:
// in the raw bytes, the table's words (the count, then four a range) after the pixels.
void checkCycles(std::span<const uint8_t> bytes, const morvidex::AnalysedImage& analysed) {
    using namespace morvidex;
    std::vector<CycleRange> cycles = analysed.picture().cycles;
    const uint8_t b = bytes.empty() ? 0 : bytes[0];
    cycles.push_back({static_cast<uint8_t>(b / 2), static_cast<uint8_t>(b / 2 + 1 + b % 7),
                      static_cast<uint32_t>(b) * 97, (b & 1) != 0, true});
    MemorySink asmText;
    if (writeIncludeFile(asmText, analysed, {.label = "fuzz", .equates = true, .cycles = cycles}) ||
        asmText.text.find("fuzz_cycles equ " + std::to_string(cycles.size()) + "\r\n") ==
            std::string::npos) {
        fail("cycle equates", asmText.text);
    }
    MemorySink raw;
    if (writeIncludeFile(raw, analysed,
                         {.label = "fuzz", .format = OutputFormat::Bin, .cycles = cycles}) ||
        raw.text.size() != 4 + analysed.picture().pixelCount() + 2 * (1 + 4 * cycles.size())) {
        fail("cycle table in the raw bytes", std::to_string(raw.text.size()));
    }
}

// The image read with other rules and reduced; twice, to the same pixels.
void checkReduction(std::span<const uint8_t> bytes) {
    using namespace morvidex;
    const uint8_t last = bytes.empty() ? 0 : bytes.back();
    const AnalysisRules rules{.threads = 1,
                              .alphaThreshold = static_cast<uint8_t>(last * 37),
                              .blackIsColour = (last & 1) != 0};
    const Reduction reduction{static_cast<uint16_t>(1 + last % 32),
                              static_cast<Dither>(last / 32 % 4), rules, std::nullopt};
    std::string first;
    for (int run = 0; run < 2; ++run) {
        AnalysedImage analysed;
        if (analysed.analyse(bytes, rules) != ImageError::None) {
            return;
        }
        const uint64_t pixels = analysed.picture().pixelCount();
        const bool fits = analysed.table().count() <= reduction.colours;
        const std::string before(analysed.picture().pixels.begin(),
                                 analysed.picture().pixels.end());
        if (reduceOwnColours(analysed, reduction) != ImageError::None) {
            return;  // no memory
        }
        const ColourTable& table = analysed.table();
        if (table.count() > reduction.colours || analysed.picture().pixelCount() != pixels) {
            fail("reduced past the count, or resized", std::to_string(table.count()));
        }
        const std::string bytesNow(analysed.picture().pixels.begin(),
                                   analysed.picture().pixels.end());
        if (fits && bytesNow != before) {
            fail("a picture that fits was changed", "");
        }
        std::vector<bool> seen(size_t{1} << 18, false);
        for (ColourKey key : fits ? std::span<const ColourKey>() : table.keys()) {
            const uint32_t code = codeOf(rgb6Of(key));
            if (seen[code] || (code == 0 && key != 0)) {
                fail("a 6-bit colour twice among the reduced entries", std::to_string(key));
            }
            seen[code] = true;
        }
        if (run == 1 && bytesNow != first) {
            fail("a reduction that differs from run to run", "");
        }
        first = bytesNow;
    }
}

// The picture cut into tiles (the smallest size above 1 that divides it, mirrors counted, the
// empty tile 0) redraws from the tiles' first cells and the map to its rows' numbers, `plain`
// (the raw bytes after the size words).
void checkTiles(const morvidex::AnalysedImage& analysed, const morvidex::IncludeOptions& options,
                const std::string& plain) {
    using namespace morvidex;
    const Picture& picture = analysed.picture();
    const Numbering numbering = includeNumbering(analysed, options);
    auto divisor = [](uint16_t size) {
        for (uint16_t d = 2; d <= kLargestTile && d <= size; ++d) {
            if (size % d == 0) {
                return d;
            }
        }
        return uint16_t{1};
    };
    if (picture.width == 0 || picture.height == 0) {
        return;
    }
    const TileRules rules{divisor(picture.width), divisor(picture.height), TileFlips::HV, true};
    const Outcome<TileSet> tiles = cutTiles(picture, numbering, rules);
    if (!tiles) {
        return;  // more tiles than a map numbers
    }
    auto number = [&](uint32_t x, uint32_t y) {
        return static_cast<uint8_t>(plain[4 + size_t{y} * picture.width + x]);
    };
    for (uint32_t cy = 0; cy < tiles->mapHeight; ++cy) {
        for (uint32_t cx = 0; cx < tiles->mapWidth; ++cx) {
            const uint16_t entry = tiles->map[size_t{cy} * tiles->mapWidth + cx];
            const FrameRect& tile = tiles->tiles.at(entry & kTileNumberMask);
            for (uint32_t y = 0; y < rules.height; ++y) {
                for (uint32_t x = 0; x < rules.width; ++x) {
                    const uint32_t sx = (entry & kTileFlipH) != 0 ? rules.width - 1 - x : x;
                    const uint32_t sy = (entry & kTileFlipV) != 0 ? rules.height - 1 - y : y;
                    const uint8_t want = number(cx * rules.width + x, cy * rules.height + y);
                    const uint8_t got = tile.width == 0 ? numbering.transparentNumber
                                                        : number(tile.x + sx, tile.y + sy);
                    if (want != got) {
                        fail("a level that does not redraw from its tiles and map", plain);
                    }
                }
            }
        }
    }
    // Written: the tiles and the map packed after them; the map alone, in C; the tiles'
    // picture.
    IncludeOptions written = options;
    written.label = "fuzz";
    written.equates = true;
    written.frames = tiles->tiles;
    written.tileSet = &*tiles;
    written.pack = PackFormat::Rle;
    MemorySink sink;
    if (writeIncludeFile(sink, analysed, written)) {
        fail("memory sink refused a level's tiles and map", sink.text);
    }
    IncludeOptions mapAlone = options;
    mapAlone.label = "fuzz";
    mapAlone.format = OutputFormat::C;
    mapAlone.tileSet = &*tiles;
    mapAlone.mapAlone = true;
    MemorySink alone;
    if (writeIncludeFile(alone, analysed, mapAlone) ||
        alone.text.find("fuzz_map[]") == std::string::npos) {
        fail("a map alone not written", alone.text);
    }
    MemorySink shown;
    if (writeTilePicture(shown, analysed, options)) {
        fail("a picture of tiles not encoded", "");
    }
    // A given tile set of the same tiles, frozen, cuts the level to the same map.
    const TileRules plainRules{rules.width, rules.height, TileFlips::None, false};
    const Outcome<TileSet> own = cutTiles(picture, numbering, plainRules);
    if (own) {
        TileCutter given(plainRules, true);
        given.addCells(picture, numbering, own->tiles);
        given.freeze("the given set");
        const Outcome<TileSet> again = given.cut(picture, numbering);
        if (!again || again->map != own->map ||
            given.sheet(16).pixelCount() !=
                uint64_t{own->tiles.size() > 16 ? 16u : own->tiles.size()} * rules.width *
                    rules.height * ((own->tiles.size() + 15) / 16)) {
            fail("a given tile set that does not cut its own level alike", plain);
        }
        std::vector<TileSource> sources;
        for (const FrameRect& tile : own->tiles) {
            sources.push_back({&picture, tile.x, tile.y});
        }
        if (composeTiles(sources, rules.width, rules.height, 16).pixelCount() !=
            given.sheet(16).pixelCount()) {
            fail("tiles drawn into pictures of two sizes", plain);
        }
    }
}

// The image's include as a sheet of these frames: the table names each frame once, and the
// frames' size lines and pixel values add up to the frames' own.
void checkSheet(const morvidex::AnalysedImage& analysed,
                std::span<const morvidex::FrameRect> frames,
                const morvidex::FrameData* data = nullptr) {
    using namespace morvidex;
    MemorySink sink;
    IncludeOptions options{.label = "fuzz", .equates = true, .frames = frames};
    if (data != nullptr) {  // what frame data tells beyond the rectangles
        options.frameSizes = true;
        options.frameCells = data->cells;
        options.frameDurations = data->durations;
        options.frameTags = data->tags;
        options.frameSlices = data->slices;
        options.frameAnimations = data->animations;
    }
    if (writeIncludeFile(sink, analysed, options)) {
        fail("memory sink refused a sheet", sink.text);
    }
    if (data != nullptr && !data->cells.empty()) {
        // Padded back to the cells and mirrored, in runs: written whole.
        IncludeOptions untrimmed = options;
        untrimmed.untrim = true;
        untrimmed.mirror = true;
        untrimmed.sprite = SpriteForm::Runs;
        MemorySink padded;
        if (writeIncludeFile(padded, analysed, untrimmed)) {
            fail("memory sink refused untrimmed frames", padded.text);
        }
    }
    const std::string& text = sink.text;
    uint64_t pixels = 0;
    size_t sizeLines = 0;
    for (size_t k = 0; k < frames.size(); ++k) {
        pixels += uint64_t{frames[k].width} * frames[k].height;
        const std::string line = "fuzz_" + std::to_string(k) + " dw " +
                                 std::to_string(frames[k].width) + "," +
                                 std::to_string(frames[k].height) + " ; x,y size of icon\r\n";
        sizeLines += text.find(line) != std::string::npos ? 1 : 0;
    }
    uint64_t values = 0;
    std::string_view line;
    for (size_t at = text.find(" ; x,y size of icon\r\n"); at != std::string::npos;
         at = text.find(" ; x,y size of icon\r\n", at)) {
        at += 21;
        while (at < text.size() && text.compare(at, 4, " db ") == 0) {
            if (!nextLine(text, at, line) || !countValues(line, values)) {
                fail("a frame's data line", text);
            }
        }
    }
    if (sizeLines != frames.size() || values != pixels ||
        text.find("fuzz_frames equ " + std::to_string(frames.size()) + "\r\n") ==
            std::string::npos) {
        fail("a sheet's frames", text);
    }
}

void checkFrames(std::span<const uint8_t> bytes, const morvidex::AnalysedImage& analysed,
                 const morvidex::Outcome<morvidex::FrameData>& data) {
    using namespace morvidex;
    const Picture& picture = analysed.picture();
    const uint8_t a = bytes.size() > 1 ? bytes[1] : 1;
    const uint8_t b = bytes.size() > 2 ? bytes[2] : 1;
    const Outcome<std::vector<FrameRect>> grid =
        gridFrames(picture, static_cast<uint16_t>(1 + a % 16), static_cast<uint16_t>(1 + b % 16),
                   a % 3 == 0 ? std::optional<uint32_t>(1 + b % 4) : std::nullopt, std::nullopt);
    if (grid && !grid->empty() && picture.pixelCount() <= 4096) {
        checkSheet(analysed, *grid);
    }
    if (data && !checkFramesInside(picture, data->frames, data->names)) {
        checkSheet(analysed, data->frames, &*data);
    }
}

// The pixels a block's raw runs give back, rows of `width`, transparent pixels 0.
std::string rowsOfRuns(const std::string& runs, uint16_t width, uint16_t height) {
    std::string back = runs.substr(0, 4);
    size_t in = 4;
    auto next = [&]() {
        if (in >= runs.size()) {
            fail("runs cut short", std::to_string(in));
        }
        return static_cast<uint8_t>(runs[in++]);
    };
    for (uint32_t y = 0; y < height && width > 0; ++y) {
        std::string row(width, '\0');
        size_t x = 0;
        for (uint8_t skip; (skip = next()) != 255;) {
            x += skip;
            const uint8_t count = next();
            for (uint8_t i = 0; i < count; ++i) {
                if (x >= row.size()) {
                    fail("runs past the row", std::to_string(y));
                }
                row[x++] = static_cast<char>(next());
            }
        }
        back += row;
    }
    if (in != runs.size()) {
        fail("runs with bytes after the last row", std::to_string(in));
    }
    return back;
}

// The raw rows of a block's raw planes: plane p holds columns p, p + 4, ... of every row.
std::string rowsOfPlanes(const std::string& planes, uint16_t width, uint16_t height) {
    std::string back = planes.substr(0, 4) + std::string(size_t{width} * height, '\0');
    size_t in = 4;
    for (uint16_t p = 0; p < 4; ++p) {
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = p; x < width; x += 4) {
                if (in >= planes.size()) {
                    fail("planes cut short", std::to_string(in));
                }
                back[4 + y * width + x] = planes[in++];
            }
        }
    }
    if (in != planes.size()) {
        fail("planes with bytes after the last", std::to_string(in));
    }
    return back;
}

// Runs a compiled sprite's procedure on a 64 KiB screen of `untouched` bytes, DI at 0: the
// stores the code makes, read by the forms it is written in. The procedure must leave DI, DS
// and the stack as it found them, and store through DS only once DS is the screen.
std::string screenOfCode(const std::string& code, uint8_t untouched) {
    std::string screen(65536, static_cast<char>(untouched));
    int64_t di = 0;
    uint32_t registers[4] = {};  // ax, bx, cx, dx
    bool screenInDs = false;
    std::vector<bool> stack;  // pushed DS values: whether each was the screen
    // A register's index and width (1 for AL to DH, 2 for AX to DX), or -1.
    auto registerOf = [](std::string_view name, int& bytes) -> int {
        static constexpr std::string_view kWords = "axbxcxdx";
        for (int r = 0; r < 4; ++r) {
            const std::string_view word = kWords.substr(static_cast<size_t>(r) * 2, 2);
            if (name == word) {
                bytes = 2;
                return r;
            }
            if (name.size() == 2 && name[0] == word[0] && (name[1] == 'l' || name[1] == 'h')) {
                bytes = 1;
                return r + (name[1] == 'h' ? 4 : 0);
            }
        }
        return -1;
    };
    auto get = [&](int r, int bytes) -> uint32_t {
        return bytes == 2 ? registers[r] & 0xFFFF : (registers[r % 4] >> (r >= 4 ? 8 : 0)) & 0xFF;
    };
    auto set = [&](int r, int bytes, uint32_t value) {
        if (bytes == 2) {
            registers[r] = value & 0xFFFF;
            return;
        }
        const uint32_t shift = r >= 4 ? 8 : 0;
        registers[r % 4] = (registers[r % 4] & ~(0xFFu << shift)) | ((value & 0xFF) << shift);
    };
    auto number = [](std::string_view text) -> int64_t {
        const bool hex = text.ends_with("h");
        if (hex) {
            text.remove_suffix(1);
        }
        return std::stoll(std::string(text), nullptr, hex ? 16 : 10);
    };
    auto store = [&](int64_t at, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            if (at + i < 0 || at + i >= static_cast<int64_t>(screen.size())) {
                fail("a store past the segment", std::to_string(at));
            }
            screen[static_cast<size_t>(at + i)] = static_cast<char>(value >> (8 * i));
        }
    };
    size_t at = 0;
    std::string_view line;
    while (nextLine(code, at, line)) {
        if (!line.starts_with("        ")) {
            continue;  // a label
        }
        line.remove_prefix(8);
        const size_t space = line.find(' ');
        const std::string_view op = line.substr(0, space);
        const std::string_view rest = space == std::string_view::npos ? "" : line.substr(space + 1);
        if (op == "ret") {
            if (di != 0 || screenInDs || !stack.empty()) {
                fail("compiled code that leaves DI, DS or the stack moved", std::to_string(di));
            }
            return screen;
        }
        if (op == "pushf" || op == "popf" || op == "cld") {
            continue;
        }
        if (line == "push ds") {
            stack.push_back(screenInDs);
            continue;
        }
        if (line == "pop ds") {
            if (stack.empty()) {
                fail("compiled code that pops what it did not push", std::string(line));
            }
            screenInDs = stack.back();
            stack.pop_back();
            continue;
        }
        if (line == "inc di" || line == "dec di") {
            di += line == "inc di" ? 1 : -1;
            continue;
        }
        if (op == "stosb" || op == "stosw") {
            const int bytes = op == "stosb" ? 1 : 2;
            store(di, registers[0], bytes);
            di += bytes;
            continue;
        }
        if (op == "rep" && rest == "stosw") {
            for (; registers[2] != 0; --registers[2], di += 2) {
                store(di, registers[0], 2);
            }
            continue;
        }
        const size_t comma = rest.find(", ");
        if (comma == std::string_view::npos) {
            fail("compiled code of an unknown form", std::string(line));
        }
        std::string_view target = rest.substr(0, comma);
        const std::string_view source = rest.substr(comma + 2);
        if (op == "add" && target == "di") {
            di += number(source);
            continue;
        }
        if (op == "sub" && target == "di") {
            di -= number(source);
            continue;
        }
        if (op != "mov") {
            fail("compiled code of an unknown form", std::string(line));
        }
        if (line == "mov ax, es") {
            registers[0] = 0xA000;  // the screen's segment, on its way to DS
            continue;
        }
        if (line == "mov ds, ax") {
            screenInDs = registers[0] == 0xA000;
            continue;
        }
        int targetBytes = 0;
        int sourceBytes = 0;
        const int s = registerOf(source, sourceBytes);
        if (const int r = registerOf(target, targetBytes); r >= 0) {
            if (s >= 0 && sourceBytes != targetBytes) {
                fail("compiled code moving between registers of two sizes", std::string(line));
            }
            set(r, targetBytes,
                s >= 0 ? get(s, sourceBytes) : static_cast<uint32_t>(number(source)));
            continue;
        }
        int bytes = s >= 0 ? sourceBytes : 2;
        for (const auto& [size, count] : {std::pair{"byte ", 1}, {"word ", 2}, {"dword ", 4}}) {
            if (target.starts_with(size)) {
                target.remove_prefix(std::string_view(size).size());
                bytes = count;
            }
        }
        const bool es = target.starts_with("[es:di");
        if (!es && !target.starts_with("[di")) {
            fail("compiled code of an unknown form", std::string(line));
        }
        if (!es && !screenInDs) {
            fail("compiled code storing through DS before DS is the screen", std::string(line));
        }
        std::string_view address = target.substr(es ? 6 : 3);
        address.remove_suffix(1);  // the bracket
        int64_t offset = 0;
        if (!address.empty()) {
            if (address[0] != '+' && address[0] != '-') {
                fail("compiled code of an unknown form", std::string(line));
            }
            offset = number(address.substr(1)) * (address[0] == '-' ? -1 : 1);
        }
        store(di + offset, s >= 0 ? get(s, sourceBytes) : static_cast<uint32_t>(number(source)),
              bytes);
    }
    fail("compiled code without its return", code);
}

// Every sprite form of the include, by the image's own colours, with transparency told by the
// flags (opaque black a colour), and by a palette of the image's colours: the raw runs and
// planes read back to the raw rows, and compiled code stores exactly the visible pixels.
void checkSpriteForms(const morvidex::AnalysedImage& analysed) {
    using namespace morvidex;
    const Picture& picture = analysed.picture();
    if (picture.pixelCount() > 65536) {
        return;
    }
    const ColourTable& table = analysed.table();
    Palette palette;
    for (uint16_t p = 0; p < table.count() && p < 200; ++p) {
        palette.entries.push_back(rgb6Of(table.key(p)));
    }
    const PaletteIndex index(palette);
    std::vector<IncludeOptions> numberings = {
        {},
        {.indexOffset = 0, .transparentKey = ColourKey{0}, .blackIsColour = true},
    };
    if (table.count() <= 200) {
        numberings.push_back({.byPalette = ByPalette{palette, index, 1}});
    }
    for (IncludeOptions numbering : numberings) {
        numbering.label = "fuzz";
        auto bytesOf = [&](SpriteForm sprite, bool planar, OutputFormat format) {
            IncludeOptions options = numbering;
            options.sprite = sprite;
            options.planar = planar;
            options.format = format;
            MemorySink sink;
            if (writeIncludeFile(sink, analysed, options)) {
                fail("memory sink refused a sprite form", sink.text);
            }
            return sink.text;
        };
        const std::string plain = bytesOf(SpriteForm::Rows, false, OutputFormat::Bin);
        checkTiles(analysed, numbering, plain);
        {
            // Mirrored, the copy after the rows holds each row reversed.
            IncludeOptions options = numbering;
            options.format = OutputFormat::Bin;
            options.mirror = true;
            MemorySink sink;
            if (writeIncludeFile(sink, analysed, options)) {
                fail("memory sink refused a mirrored block", sink.text);
            }
            std::string mirrored = plain;
            for (uint32_t y = 0; y < picture.height; ++y) {
                const auto row = mirrored.begin() + 4 + y * picture.width;
                std::reverse(row, row + picture.width);
            }
            if (sink.text != plain + mirrored) {
                fail("a mirrored copy that is not the rows reversed", sink.text);
            }
        }
        if (rowsOfRuns(bytesOf(SpriteForm::Runs, false, OutputFormat::Bin), picture.width,
                       picture.height) != plain) {
            fail("runs that read back to other rows", plain);
        }
        if (rowsOfPlanes(bytesOf(SpriteForm::Rows, true, OutputFormat::Bin), picture.width,
                         picture.height) != plain) {
            fail("planes that read back to other rows", plain);
        }
        // Packed, the block's bytes after its size words unpack to the rows' (of pictures
        // the packers' searches cross quickly under the fuzzer's instrumentation).
        for (const PackFormat format : {PackFormat::Rle, PackFormat::Lzsa1, PackFormat::Zx0}) {
            if (picture.pixelCount() > 8192) {
                break;
            }
            IncludeOptions options = numbering;
            options.format = OutputFormat::Bin;
            options.pack = format;
            MemorySink sink;
            if (writeIncludeFile(sink, analysed, options)) {
                fail("memory sink refused a packed block", sink.text);
            }
            const std::span<const uint8_t> packed(
                reinterpret_cast<const uint8_t*>(sink.text.data()) + 4, sink.text.size() - 4);
            const auto back = unpackBytes(format, packed);
            if (sink.text.compare(0, 4, plain, 0, 4) != 0 || !back ||
                std::string(back->begin(), back->end()) != plain.substr(4)) {
                fail("a packed block that unpacks to other rows", sink.text);
            }
        }
        if (picture.width == 0 || picture.width > 320 ||
            compiledReach(picture.width, picture.height) > 65536) {
            continue;
        }
        for (const Cpu cpu : {Cpu::I8086, Cpu::I386}) {
            IncludeOptions options = numbering;
            options.sprite = SpriteForm::Compiled;
            options.cpu = cpu;
            MemorySink code;
            if (const auto failure = writeIncludeFile(code, analysed, options)) {
                // Code past one segment is refused before anything is written.
                if (!failure->message.starts_with("The compiled code takes ") ||
                    !code.text.empty()) {
                    fail("memory sink refused compiled code", code.text);
                }
                continue;
            }
            const size_t start = code.text.find("fuzz_draw:\r\n");
            if (start == std::string::npos) {
                fail("compiled code without its label", code.text);
            }
            // Transparent pixels are 0 in the rows; the screen starts as 0 too, so the screen's
            // rows must equal the raw rows.
            const std::string screen = screenOfCode(code.text.substr(start), 0);
            for (uint32_t y = 0; y < picture.height; ++y) {
                if (screen.compare(y * 320, picture.width, plain, 4 + y * picture.width,
                                   picture.width) != 0) {
                    fail("compiled code that stores other pixels", std::to_string(y));
                }
            }
        }
    }
}

// Any bytes as a Tiled map and tile set, in either form: read or refused, and a map read has
// exactly its cells in every layer.
void checkTiledMap(std::span<const uint8_t> bytes) {
    using namespace morvidex;
    for (const bool json : {false, true}) {
        const Outcome<TiledMap> map = readTiledMap(bytes, json);
        if (map) {
            for (const TiledLayer& layer : map->layers) {
                if (layer.gids.size() != size_t{layer.width} * layer.height ||
                    layer.gids.size() > kMostLayerCells) {
                    fail("a Tiled layer whose cells are not its size", "");
                }
            }
        }
        static_cast<void>(readTiledTileset(bytes, json));
    }
}

// The quick PNG decoding never takes a file the careful one refuses, nor makes another picture.
void checkPngWays(std::span<const uint8_t> bytes) {
    using namespace morvidex;
    if (!isPng(bytes)) {
        return;
    }
    Picture quick;
    if (!decodePngQuickly(bytes, quick, 1, true)) {
        return;
    }
    Picture careful;
    if (decodePngCarefully(bytes, careful, 1, true) != ImageError::None) {
        fail("a PNG the quick way takes is refused the careful way", "");
    }
    const size_t count = quick.pixelCount();
    auto same = [count](const LargeBuffer& a, const LargeBuffer& b, size_t unit) {
        return (a == nullptr) == (b == nullptr) &&
               (a == nullptr || std::equal(a.get(), a.get() + count * unit, b.get()));
    };
    if (quick.width != careful.width || quick.height != careful.height ||
        !std::equal(quick.pixels.begin(), quick.pixels.end(), careful.pixels.begin(),
                    careful.pixels.end()) ||
        !same(quick.transparent, careful.transparent, 1) ||
        !same(quick.indices, careful.indices, 1) ||
        quick.transparentIndex != careful.transparentIndex ||
        quick.translucentPixels != careful.translucentPixels) {
        fail("the quick and the careful PNG decoding make other pictures", "");
    }
    // Held as its indices, an indexed picture is the same once expanded.
    Picture plain;
    Picture held;
    if (decodePngQuickly(bytes, plain) && decodePngQuickly(bytes, held, 1, false, true) &&
        held.heldAsIndices()) {
        if (!expandIndices(held) ||
            !std::equal(held.pixels.begin(), held.pixels.end(), plain.pixels.begin(),
                        plain.pixels.end()) ||
            !same(held.transparent, plain.transparent, 1) ||
            held.translucentPixels != plain.translucentPixels) {
            fail("an indexed PNG held as its indices is another picture expanded", "");
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace morvidex;
    checkPngWays({data, size});
    checkPaletteReading({data, size});
    checkMakeRule({data, size});
    checkPacking({data, size});
    // Any bytes as frame data: read (or refused) whether or not they are an image too.
    const Outcome<FrameData> frameData = readFrameData({data, size});
    checkTiledMap({data, size});
    AnalysedImage analysed;
    if (analysed.analyse({data, size}, {.keepIndices = true}) != ImageError::None) {
        if (analysed.picture().pixelCount() != 0 || !analysed.picture().pixels.empty() ||
            analysed.table().count() != 0) {
            fail("a refused image keeps pixels or colours", "");
        }
        return 0;
    }
    const uint16_t count = analysed.table().count();
    for (uint8_t offset : {uint8_t{0}, uint8_t{1}, uint8_t{255}}) {
        MemorySink sink;
        if (writeIncludeFile(sink, analysed, {.indexOffset = offset, .label = "fuzz"})) {
            fail("memory sink refused bytes", sink.text);
        }
        checkInclude(sink.text, analysed.picture(), count);
    }
    checkPaletteMode({data, size}, analysed);
    checkOtherFormats(analysed);
    checkReduction({data, size});
    checkFrames({data, size}, analysed, frameData);
    checkSpriteForms(analysed);
    checkIndices({data, size}, analysed);
    checkCycles({data, size}, analysed);
    return 0;
}
