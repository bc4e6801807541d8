// Reading Tiled's files: pugixml for the XML forms, nlohmann/json for the JSON forms, zlib for
// compressed layer data. Every size is checked before it is used: a layer's cells are bounded,
// its data must give exactly its cells, and compressed data is inflated no further than that.
#include "maps/tiled_map.h"

#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <array>
#include <limits>
#include <new>
#include <nlohmann/json.hpp>
#include <optional>
#include <pugixml.hpp>
#include <string_view>

#include "common/joined.h"
#include "common/terminal_text.h"

namespace morvidex {

namespace {

using Json = nlohmann::json;

// Tiled's files hold a few levels (a map, its layers, a group or two of them, a layer's
// chunks): deeper is no map of Tiled's.
constexpr size_t kDeepest = 64;

// The name comes from the file, so it goes through terminalText before it is put in a message. A
// layer called Ground appears as: the layer 'Ground'.
std::string layerName(const std::string& name) {
    return joined({"the layer '", terminalText(name), "'"});
}

// The deepest nesting of the JSON text's arrays and objects, strings passed over.
size_t jsonDepth(std::span<const uint8_t> bytes) {
    // Works on the raw bytes in a single loop, without recursion and without building anything, so
    // it can run ahead of the parser. The text [1,[2,{}]] gives 3.
    size_t depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (uint8_t byte : bytes) {
        if (inString) {
            escaped = !escaped && byte == '\\';
            inString = escaped || byte != '"';
            continue;
        }
        if (byte == '"') {
            inString = true;
        } else if (byte == '[' || byte == '{') {
            // The depth is raised before it is compared, so a lone pair of brackets counts as 1.
            deepest = std::max(deepest, ++depth);
        } else if ((byte == ']' || byte == '}') && depth > 0) {
            // A closing bracket without an opening one is passed over, as the depth is unsigned
            // and would wrap; whether the brackets match is left to the parser.
            --depth;
        }
    }
    return deepest;
}

// Base64 text as bytes, blanks between its characters passed over; none where it is not
// base64.
std::optional<std::vector<uint8_t>> fromBase64(std::string_view text) {
    std::vector<uint8_t> bytes;
    // `bits` takes in 6 bits a character and `count` says how many of them are not yet written.
    // For "TWE=" the values are 19, 22 and 4: after the second, 12 bits wait and the top 8 give
    // 77; after the third, 10 wait and give 97. The last 2 bits are dropped.
    uint32_t bits = 0;
    int count = 0;
    size_t padding = 0;
    for (char ch : text) {
        int value = -1;
        if (ch >= 'A' && ch <= 'Z') {
            value = ch - 'A';
        } else if (ch >= 'a' && ch <= 'z') {
            value = ch - 'a' + 26;
        } else if (ch >= '0' && ch <= '9') {
            value = ch - '0' + 52;
        } else if (ch == '+') {
            value = 62;
        } else if (ch == '/') {
            value = 63;
        } else if (ch == '=') {
            ++padding;
            continue;
        } else if (ch == ' ' || ch == '\n' || ch == '\r' || ch == '\t') {
            continue;
        } else {
            return std::nullopt;
        }
        if (padding > 0) {
            return std::nullopt;  // data after the padding
        }
        bits = bits << 6 | static_cast<uint32_t>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            // Bits already written stay above the wanted eight; the cast cuts them off, and they
            // leave the 32-bit value as it shifts.
            bytes.push_back(static_cast<uint8_t>(bits >> count));
        }
    }
    // Only too much padding is refused. Text that lacks its padding is still read, and idsOf
    // compares the number of bytes with the cells afterwards.
    if (padding > 2) {
        return std::nullopt;
    }
    return bytes;
}

// zlib or gzip data inflated to exactly `expected` bytes; none where it is damaged, ends
// short, or holds more (no more than `expected` is ever made of it).
std::optional<std::vector<uint8_t>> inflateExactly(const std::vector<uint8_t>& packed,
                                                   size_t expected) {
    std::vector<uint8_t> out(expected + 1);  // room for one byte too many, to see it
    z_stream stream{};
    if (inflateInit2(&stream, 15 + 32) != Z_OK) {  // zlib or gzip, by the header
        return std::nullopt;
    }
    stream.next_in = const_cast<Bytef*>(packed.data());
    // The packed bytes were decoded from a file of at most kLargestTiledFile bytes, so their
    // number fits zlib's narrower type.
    stream.avail_in = static_cast<uInt>(packed.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    // All the input and all the room are given at once, so a single call with Z_FINISH either
    // reaches the end of the stream or shows that it cannot.
    const int code = inflate(&stream, Z_FINISH);
    const size_t made = out.size() - stream.avail_out;
    inflateEnd(&stream);
    // Both tests are needed: a stream one byte too long still ends properly within the spare byte
    // and is caught by its size, while a longer one runs out of room and never reports its end.
    if (code != Z_STREAM_END || made != expected) {
        return std::nullopt;
    }
    out.resize(expected);
    return out;
}

// A layer's IDs from its data as Tiled writes it: CSV, or base64 of the little-endian IDs,
// bare or compressed. `cells` is how many the layer has.
Outcome<std::vector<uint32_t>> idsOf(std::string_view text, std::string_view encoding,
                                     std::string_view compression, size_t cells,
                                     const std::string& layer) {
    std::vector<uint32_t> ids;
    // `cells` has to be bounded before this is called, as memory is set aside by it here and in
    // the unpacking below; layerSizeFault and chunkFault do that for the callers.
    ids.reserve(cells);
    if (encoding == "csv") {
        uint64_t value = 0;
        bool digits = false;
        // The loop takes one step past the text and sees a comma there, so the last number is
        // stored like the others: "1,2" gives two IDs.
        for (size_t i = 0; i <= text.size(); ++i) {
            const char ch = i < text.size() ? text[i] : ',';
            if (ch >= '0' && ch <= '9') {
                value = value * 10 + static_cast<uint64_t>(ch - '0');
                digits = true;
                // Tested after each digit, so the value stays far below the limit of 64 bits
                // however long the number is: at most 4294967295 * 10 + 9 before it is refused.
                if (value > std::numeric_limits<uint32_t>::max()) {
                    return Failure{joined({layerName(layer), " holds an ID past 32 bits"}), {}};
                }
            } else if (ch == ',' || ch == ' ' || ch == '\n' || ch == '\r' || ch == '\t') {
                // Commas and blanks both end a number, and `digits` tells a number from an empty
                // place. So "1,\n2" gives two IDs, and a comma at the end of a row adds no zero.
                if (digits) {
                    // Tested before the ID is added, so excess data stops at the first ID too many
                    // instead of growing the list.
                    if (ids.size() == cells) {
                        return Failure{joined({layerName(layer), " holds more IDs than its ",
                                               std::to_string(cells), " cells"}),
                                       {}};
                    }
                    ids.push_back(static_cast<uint32_t>(value));
                }
                value = 0;
                digits = false;
            } else {
                return Failure{joined({layerName(layer),
                                       "'s CSV data holds a byte that is not "
                                       "a digit, a comma or a blank"}),
                               {}};
            }
        }
    } else if (encoding == "base64") {
        std::optional<std::vector<uint8_t>> bytes = fromBase64(text);
        if (!bytes) {
            return Failure{joined({layerName(layer), "'s data is not base64"}), {}};
        }
        if (compression == "zstd") {
            // Decompressed into room for the cells and one byte more: a frame that would give
            // more is refused there, as one giving fewer is below.
            std::vector<uint8_t> out(cells * 4 + 1);
            const size_t made =
                ZSTD_decompress(out.data(), out.size(), bytes->data(), bytes->size());
            if (ZSTD_isError(made) != 0 || made != cells * 4) {
                return Failure{joined({layerName(layer),
                                       "'s zstd data is damaged or does not "
                                       "unpack to its ",
                                       std::to_string(cells), " cells"}),
                               {}};
            }
            // Drops the spare byte, so that `bytes` holds bare IDs from here on, as it does after
            // the other ways of unpacking.
            out.resize(made);
            bytes = std::move(out);
        } else if (compression == "zlib" || compression == "gzip") {
            bytes = inflateExactly(*bytes, cells * 4);
            if (!bytes) {
                return Failure{joined({layerName(layer), "'s ", std::string(compression),
                                       " data is damaged or does not unpack to its ",
                                       std::to_string(cells), " cells"}),
                               {}};
            }
        } else if (!compression.empty()) {
            return Failure{joined({layerName(layer), " is compressed with '",
                                   terminalText(std::string(compression)),
                                   "', which is not read (zlib, gzip and zstd are)"}),
                           {}};
        }
        // Data without compression has its length checked here for the first time, and the loop
        // below reads 4 bytes a cell relying on it.
        if (bytes->size() != cells * 4) {
            return Failure{
                joined({layerName(layer), "'s data gives ", std::to_string(bytes->size() / 4),
                        " IDs for its ", std::to_string(cells), " cells"}),
                {}};
        }
        // The IDs are put together byte by byte, so the result does not depend on the machine's
        // byte order. The bytes 05 00 00 80 give 0x80000005; the high bits, where Tiled marks
        // flipped tiles, are kept as they are.
        for (size_t i = 0; i < cells; ++i) {
            const uint8_t* id = bytes->data() + 4 * i;
            ids.push_back(uint32_t{id[0]} | uint32_t{id[1]} << 8 | uint32_t{id[2]} << 16 |
                          uint32_t{id[3]} << 24);
        }
    } else {
        return Failure{joined({layerName(layer), "'s data is encoded as '",
                               terminalText(std::string(encoding)), "', neither csv nor base64"}),
                       {}};
    }
    // Only CSV can still be short here: too many IDs were refused in the loop, and base64 data has
    // been matched to the cells already.
    if (ids.size() != cells) {
        return Failure{joined({layerName(layer), "'s data gives ", std::to_string(ids.size()),
                               " IDs for its ", std::to_string(cells), " cells"}),
                       {}};
    }
    return ids;
}

// A layer's size, checked: at least a cell, at most kMostLayerCells.
std::optional<Failure> layerSizeFault(const TiledLayer& layer) {
    // Callers run this before they reserve memory or read IDs for the layer, and the sizes worked
    // out from its cells later, such as 4 bytes a cell, rest on this bound.
    if (layer.width == 0 || layer.height == 0 || layer.width > 65535 || layer.height > 65535 ||
        uint64_t{layer.width} * layer.height > kMostLayerCells) {
        return Failure{joined({layerName(layer.name), " is ", std::to_string(layer.width), "x",
                               std::to_string(layer.height),
                               " cells; a layer has 1 to 65535 each way and at most ",
                               std::to_string(kMostLayerCells), " cells"}),
                       {}};
    }
    return std::nullopt;
}

// One chunk of an infinite map's layer: its place and size in cells, and its IDs.
struct Chunk {
    // Signed, because an infinite map also grows to the left of its origin and above it.
    int64_t x = 0, y = 0;
    uint32_t width = 0, height = 0;
    // Row by row, exactly width * height of them once the chunk is read; layerOfChunks copies rows
    // out relying on that number.
    std::vector<uint32_t> ids;
};

// A chunk of no cells, of too many, or placed past 2^31 cells from the origin: the fault.
std::optional<Failure> chunkFault(const Chunk& chunk, const std::string& layer) {
    // With positions held to this range, adding a width or height in layerOfChunks stays well
    // inside 64 bits.
    constexpr int64_t kFarthest = int64_t{1} << 31;
    if (chunk.width == 0 || chunk.height == 0 || chunk.width > 65535 || chunk.height > 65535 ||
        uint64_t{chunk.width} * chunk.height > kMostLayerCells || chunk.x < -kFarthest ||
        chunk.y < -kFarthest || chunk.x > kFarthest || chunk.y > kFarthest) {
        return Failure{joined({layerName(layer), " has a chunk of no size or too large"}), {}};
    }
    return std::nullopt;
}

// The chunks laid into the one rectangle that holds them all, empty cells between.
Outcome<TiledLayer> layerOfChunks(std::string name, const std::vector<Chunk>& chunks) {
    // The name is moved into the layer at once, so the messages below take it from there and not
    // from the parameter.
    TiledLayer layer{std::move(name), 0, 0, {}};
    if (chunks.empty()) {
        return Failure{joined({layerName(layer.name), " of the infinite map has no chunks"}), {}};
    }
    // Starts as an empty rectangle at the first chunk's corner and is widened by each chunk. Two
    // 16x16 chunks at (-16, 0) and (16, 0) give left -16 and right 32: a layer of 48x16 cells.
    int64_t left = chunks[0].x, top = chunks[0].y, right = left, bottom = top;
    for (const Chunk& chunk : chunks) {
        left = std::min(left, chunk.x);
        top = std::min(top, chunk.y);
        right = std::max(right, chunk.x + chunk.width);
        bottom = std::max(bottom, chunk.y + chunk.height);
    }
    // Has to come before the casts below, which would cut a larger span down to 32 bits.
    if (right - left > 65535 || bottom - top > 65535) {
        return Failure{joined({layerName(layer.name), "'s chunks span more than 65535 cells"}), {}};
    }
    layer.width = static_cast<uint32_t>(right - left);
    layer.height = static_cast<uint32_t>(bottom - top);
    // Chunks that are small themselves may lie far apart, so the rectangle around them needs its
    // own check before memory is taken for it.
    if (auto fault = layerSizeFault(layer)) {
        return *fault;
    }
    // 0 is Tiled's ID for an empty cell, so places that no chunk covers are left empty.
    layer.gids.assign(size_t{layer.width} * layer.height, 0);
    // Positions are taken relative to the top left corner, the least of all the chunks', so the
    // offsets are not negative. With left at -16, a chunk at x 16 starts in column 32. Where
    // chunks overlap, the later one in the file wins.
    for (const Chunk& chunk : chunks) {
        for (uint32_t y = 0; y < chunk.height; ++y) {
            const auto row = static_cast<size_t>(chunk.y - top + y);
            std::copy_n(
                chunk.ids.begin() + static_cast<ptrdiff_t>(size_t{y} * chunk.width), chunk.width,
                layer.gids.begin() + static_cast<ptrdiff_t>(row * layer.width +
                                                            static_cast<size_t>(chunk.x - left)));
        }
    }
    return layer;
}

// Gives the first fault found. It is meant for a set whose details are at hand, one written out in
// the map or read from its own file; a set that merely names another file would fail it.
std::optional<Failure> tilesetFault(const TiledTileset& set) {
    const std::string name = joined({"the tile set '", terminalText(set.name), "'"});
    if (set.tileWidth == 0 || set.tileHeight == 0) {
        return Failure{joined({name, " has no tile size"}), {}};
    }
    if (set.image.empty()) {
        return Failure{joined({name,
                               " has no image (a tile set of one image a tile is not read: "
                               "make it one picture)"}),
                       {}};
    }
    if (set.tileCount == 0 || set.columns == 0) {
        return Failure{joined({name, " has no tiles"}), {}};
    }
    return std::nullopt;
}

// A dimension of up to 65535.
uint16_t word(uint64_t value) {
    // Held at the limit and not wrapped: 65540 becomes 65535, where the cast alone would make it
    // 4.
    return static_cast<uint16_t>(std::min<uint64_t>(value, 65535));
}

// ----- the XML form -----

TiledTileset tilesetOfXml(const pugi::xml_node& node) {
    // Nothing is refused here. pugixml gives the default for a missing attribute, so absent values
    // become 0 or empty text, and readTiledMap or tilesetFault judges them afterwards.
    TiledTileset set;
    set.firstGid = node.attribute("firstgid").as_uint(0);
    set.source = node.attribute("source").as_string();
    set.name = node.attribute("name").as_string();
    set.tileWidth = word(node.attribute("tilewidth").as_ullong(0));
    set.tileHeight = word(node.attribute("tileheight").as_ullong(0));
    set.spacing = word(node.attribute("spacing").as_ullong(0));
    set.margin = word(node.attribute("margin").as_ullong(0));
    set.tileCount = node.attribute("tilecount").as_uint(0);
    set.columns = node.attribute("columns").as_uint(0);
    // A missing <image> gives a null node, whose attributes read as empty, so no test is needed in
    // between.
    set.image = node.child("image").attribute("source").as_string();
    return set;
}

Outcome<TiledLayer> layerOfXml(const pugi::xml_node& node, bool infinite) {
    const std::string name = node.attribute("name").as_string();
    const pugi::xml_node data = node.child("data");
    const std::string encoding = data.attribute("encoding").as_string();
    const std::string compression = data.attribute("compression").as_string();
    // The encoding and compression stand on <data> and hold for all of its chunks, while the IDs
    // lie in `holder`: <data> itself for a finite map, or one <chunk> for an infinite one.
    auto idsOfNode = [&](const pugi::xml_node& holder,
                         size_t cells) -> Outcome<std::vector<uint32_t>> {
        if (encoding.empty()) {  // <tile gid="..."/> a cell
            std::vector<uint32_t> ids;
            for (const pugi::xml_node& tile : holder.children("tile")) {
                if (ids.size() == cells) {
                    return Failure{joined({layerName(name), " holds more tiles than its cells"}),
                                   {}};
                }
                // A <tile> without a gid is an empty cell, and it still takes its place in the
                // count.
                ids.push_back(tile.attribute("gid").as_uint(0));
            }
            if (ids.size() != cells) {
                return Failure{joined({layerName(name), " holds fewer tiles than its cells"}), {}};
            }
            return ids;
        }
        return idsOf(holder.child_value(), encoding, compression, cells, name);
    };
    // For an infinite map the layer's own width and height are not read; layerOfChunks works the
    // size out from the chunks.
    if (infinite) {
        std::vector<Chunk> chunks;
        for (const pugi::xml_node& part : data.children("chunk")) {
            Chunk chunk{part.attribute("x").as_llong(0),
                        part.attribute("y").as_llong(0),
                        part.attribute("width").as_uint(0),
                        part.attribute("height").as_uint(0),
                        {}};
            // Comes before the IDs are read, since the product of width and height below decides
            // how much is reserved. A chunk without a width reads as 0 and is refused here.
            if (auto fault = chunkFault(chunk, name)) {
                return *fault;
            }
            Outcome<std::vector<uint32_t>> ids =
                idsOfNode(part, size_t{chunk.width} * chunk.height);
            if (!ids) {
                return ids.failure();
            }
            chunk.ids = std::move(*ids);
            chunks.push_back(std::move(chunk));
        }
        return layerOfChunks(name, chunks);
    }
    TiledLayer layer{
        name, node.attribute("width").as_uint(0), node.attribute("height").as_uint(0), {}};
    if (auto fault = layerSizeFault(layer)) {
        return *fault;
    }
    Outcome<std::vector<uint32_t>> ids = idsOfNode(data, size_t{layer.width} * layer.height);
    if (!ids) {
        return ids.failure();
    }
    layer.gids = std::move(*ids);
    return layer;
}

// The layers of a map or a group in order, groups' layers in their place.
std::optional<Failure> layersOfXml(const pugi::xml_node& parent, bool infinite, size_t depth,
                                   TiledMap& map) {
    // Each group within a group is one more call of this function, so the limit also bounds the
    // stack it uses.
    if (depth > kDeepest) {
        return Failure{"its groups of layers nest deeper than " + std::to_string(kDeepest), {}};
    }
    // Groups add to the same map as they are met, so the order in the file is kept: A, a group of
    // B and C, then D gives A, B, C, D.
    for (const pugi::xml_node& node : parent.children()) {
        const std::string_view kind = node.name();
        if (kind == "layer") {
            Outcome<TiledLayer> layer = layerOfXml(node, infinite);
            if (!layer) {
                return layer.failure();
            }
            map.layers.push_back(std::move(*layer));
        } else if (kind == "group") {
            if (auto fault = layersOfXml(node, infinite, depth + 1, map)) {
                return fault;
            }
        } else if (kind == "objectgroup" || kind == "imagelayer") {
            // Layers without tiles are not a fault; their names are kept so that they can be
            // reported. Other elements, such as <tileset> or <properties>, are passed over without
            // a note.
            map.skipped.push_back(
                joined({kind == "objectgroup" ? "the object layer '" : "the image layer '",
                        terminalText(node.attribute("name").as_string()), "'"}));
        }
    }
    return std::nullopt;
}

// The document belongs to the caller and has to outlive the nodes taken from it. The pointer
// returned is to that same document; the callers here use the result just to learn whether parsing
// failed.
Outcome<pugi::xml_document*> parseXml(std::span<const uint8_t> bytes, pugi::xml_document& doc) {
    const pugi::xml_parse_result parsed = doc.load_buffer(bytes.data(), bytes.size());
    if (!parsed) {
        return Failure{joined({"it is not XML (", parsed.description(), " at byte ",
                               std::to_string(parsed.offset), ")"}),
                       {}};
    }
    return &doc;
}

Outcome<TiledMap> mapOfXml(std::span<const uint8_t> bytes) {
    pugi::xml_document doc;
    if (Outcome<pugi::xml_document*> parsed = parseXml(bytes, doc); !parsed) {
        return parsed.failure();
    }
    const pugi::xml_node node = doc.child("map");
    if (!node) {
        return Failure{"it has no <map>", {}};
    }
    // A map that does not state its orientation is taken as orthogonal.
    const std::string orientation = node.attribute("orientation").as_string("orthogonal");
    if (orientation != "orthogonal") {
        return Failure{
            joined({"it is an ", terminalText(orientation), " map; only orthogonal maps are read"}),
            {}};
    }
    TiledMap map;
    map.width = node.attribute("width").as_uint(0);
    map.height = node.attribute("height").as_uint(0);
    map.tileWidth = word(node.attribute("tilewidth").as_ullong(0));
    map.tileHeight = word(node.attribute("tileheight").as_ullong(0));
    // Kept in the order of the file, which readTiledMap relies on when it checks that the first
    // IDs rise.
    for (const pugi::xml_node& set : node.children("tileset")) {
        map.tilesets.push_back(tilesetOfXml(set));
    }
    // The XML form writes infinite as a number, where the JSON form has true or false. The depth
    // starts at 0 for the map itself.
    if (auto fault = layersOfXml(node, node.attribute("infinite").as_int(0) != 0, 0, map)) {
        return *fault;
    }
    return map;
}

// ----- the JSON form -----

template <typename T>
T numberOf(const Json& object, const char* key, T otherwise = 0) {
    const auto found = object.find(key);
    // Missing keys, text, fractions and negative numbers all give `otherwise`. The parser stores
    // whole numbers without a minus sign as unsigned, so those are the ones that pass.
    if (found == object.end() || !found->is_number_unsigned()) {
        return otherwise;
    }
    // Held at the largest value of T before the cast: a tile width of 70000 becomes 65535 as
    // uint16_t, where the cast alone would give 4464.
    return static_cast<T>(
        std::min<uint64_t>(found->get<uint64_t>(), std::numeric_limits<T>::max()));
}

std::string textOf(const Json& object, const char* key) {
    // A missing key and a value that is not text both give empty text, which the callers treat as
    // not stated.
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

TiledTileset tilesetOfJson(const Json& object) {
    TiledTileset set;
    // A blank set is no way past the checks: its first ID is 0, which readTiledMap refuses.
    if (!object.is_object()) {
        return set;
    }
    set.firstGid = numberOf<uint32_t>(object, "firstgid");
    set.source = textOf(object, "source");
    set.name = textOf(object, "name");
    set.tileWidth = numberOf<uint16_t>(object, "tilewidth");
    set.tileHeight = numberOf<uint16_t>(object, "tileheight");
    set.spacing = numberOf<uint16_t>(object, "spacing");
    set.margin = numberOf<uint16_t>(object, "margin");
    set.tileCount = numberOf<uint32_t>(object, "tilecount");
    set.columns = numberOf<uint32_t>(object, "columns");
    // The image is a plain key in the JSON form, where the XML form has an element of its own for
    // it.
    set.image = textOf(object, "image");
    return set;
}

Outcome<std::vector<uint32_t>> idsOfJson(const Json& holder, const std::string& encoding,
                                         const std::string& compression, size_t cells,
                                         const std::string& name) {
    // `holder` is the layer for a finite map or one chunk for an infinite one, with the encoding
    // and compression handed down from the layer in both cases.
    const auto data = holder.find("data");
    if (data == holder.end()) {
        return Failure{joined({layerName(name), " has no data"}), {}};
    }
    if (data->is_string()) {
        // Data given as text without an encoding is taken as base64, since CSV layers come as an
        // array of numbers in this form.
        return idsOf(data->get<std::string>(), encoding.empty() ? "base64" : encoding, compression,
                     cells, name);
    }
    // The number of IDs is settled before any is read, so the loop below has no count to keep.
    // Encoding and compression play no part for an array.
    if (!data->is_array() || data->size() != cells) {
        return Failure{joined({layerName(name), "'s data is not an array of its ",
                               std::to_string(cells), " cells' IDs"}),
                       {}};
    }
    std::vector<uint32_t> ids;
    ids.reserve(cells);
    for (const Json& id : *data) {
        // The ID is fetched in 64 bits for the comparison, so one too large is refused and not cut
        // down. IDs with their high bits set, such as 2147483649, pass.
        if (!id.is_number_unsigned() || id.get<uint64_t>() > std::numeric_limits<uint32_t>::max()) {
            return Failure{joined({layerName(name),
                                   " holds an ID that is not a whole number of "
                                   "32 bits"}),
                           {}};
        }
        ids.push_back(id.get<uint32_t>());
    }
    return ids;
}

Outcome<TiledLayer> layerOfJson(const Json& object, bool infinite) {
    const std::string name = textOf(object, "name");
    const std::string encoding = textOf(object, "encoding");
    const std::string compression = textOf(object, "compression");
    // As in the XML form, the size of an infinite map's layer comes from its chunks, and its own
    // width and height are not looked at.
    if (infinite) {
        std::vector<Chunk> chunks;
        const auto found = object.find("chunks");
        if (found == object.end() || !found->is_array()) {
            return Failure{joined({layerName(name), " of the infinite map has no chunks"}), {}};
        }
        for (const Json& part : *found) {
            if (!part.is_object()) {
                return Failure{joined({layerName(name), " has a chunk that is not an object"}), {}};
            }
            Chunk chunk;
            // Read by hand and not with numberOf, which would turn a negative position into 0. A
            // missing position is refused too, as 0 would put the chunk in a wrong place without
            // notice.
            const auto x = part.find("x");
            const auto y = part.find("y");
            if (x == part.end() || y == part.end() || !x->is_number_integer() ||
                !y->is_number_integer()) {
                return Failure{joined({layerName(name), " has a chunk without x and y"}), {}};
            }
            chunk.x = std::clamp<int64_t>(x->get<int64_t>(), -(int64_t{1} << 31), int64_t{1} << 31);
            chunk.y = std::clamp<int64_t>(y->get<int64_t>(), -(int64_t{1} << 31), int64_t{1} << 31);
            chunk.width = numberOf<uint32_t>(part, "width");
            chunk.height = numberOf<uint32_t>(part, "height");
            // Stands ahead of idsOfJson, which reserves room by the number of cells.
            if (auto fault = chunkFault(chunk, name)) {
                return *fault;
            }
            Outcome<std::vector<uint32_t>> ids =
                idsOfJson(part, encoding, compression, size_t{chunk.width} * chunk.height, name);
            if (!ids) {
                return ids.failure();
            }
            chunk.ids = std::move(*ids);
            chunks.push_back(std::move(chunk));
        }
        return layerOfChunks(name, chunks);
    }
    TiledLayer layer{
        name, numberOf<uint32_t>(object, "width"), numberOf<uint32_t>(object, "height"), {}};
    // A missing width or height has been read as 0 and is refused here, before the IDs are looked
    // at.
    if (auto fault = layerSizeFault(layer)) {
        return *fault;
    }
    Outcome<std::vector<uint32_t>> ids =
        idsOfJson(object, encoding, compression, size_t{layer.width} * layer.height, name);
    if (!ids) {
        return ids.failure();
    }
    layer.gids = std::move(*ids);
    return layer;
}

std::optional<Failure> layersOfJson(const Json& parent, bool infinite, TiledMap& map) {
    const auto layers = parent.find("layers");
    // Not a fault at this point, as a group may be empty. A map that ends up without any tile
    // layer is refused in readTiledMap.
    if (layers == parent.end() || !layers->is_array()) {
        return std::nullopt;
    }
    for (const Json& object : *layers) {
        if (!object.is_object()) {
            return Failure{"a layer is not an object", {}};
        }
        const std::string type = textOf(object, "type");
        if (type == "tilelayer") {
            Outcome<TiledLayer> layer = layerOfJson(object, infinite);
            if (!layer) {
                return layer.failure();
            }
            map.layers.push_back(std::move(*layer));
        } else if (type == "group") {
            // The group's layers go straight into the same map, so they land between the layers
            // before and after the group.
            if (auto fault = layersOfJson(object, infinite, map)) {
                return fault;
            }
        } else {
            // Any type other than the two above is noted, also one that is unknown. The type is
            // given as the file has it: an image layer called Sky appears as: the imagelayer layer
            // 'Sky'.
            map.skipped.push_back(
                joined({type == "objectgroup" ? "the object layer '"
                                              : "the " + terminalText(type) + " layer '",
                        terminalText(textOf(object, "name")), "'"}));
        }
    }
    return std::nullopt;
}

Outcome<Json> parseJson(std::span<const uint8_t> bytes) {
    // The count runs over the raw bytes, so text refused here is never built into a tree.
    if (jsonDepth(bytes) > kDeepest) {
        return Failure{"it nests deeper than " + std::to_string(kDeepest) + " levels", {}};
    }
    // The last argument turns the parser's exceptions off: faulty text gives a discarded value,
    // tested below, instead of a throw that readTiledMap does not catch.
    Json document = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    // Callers look keys up in the result directly, so an array or a bare value at the top is
    // refused as well.
    if (document.is_discarded() || !document.is_object()) {
        return Failure{"it is not a JSON object", {}};
    }
    return document;
}

Outcome<TiledMap> mapOfJson(std::span<const uint8_t> bytes) {
    Outcome<Json> parsed = parseJson(bytes);
    if (!parsed) {
        return parsed.failure();
    }
    const Json& document = *parsed;
    const std::string orientation = textOf(document, "orientation");
    // An orientation that is missing, or is not text, counts as orthogonal, in line with the
    // default of the XML form.
    if (!orientation.empty() && orientation != "orthogonal") {
        return Failure{
            joined({"it is an ", terminalText(orientation), " map; only orthogonal maps are read"}),
            {}};
    }
    TiledMap map;
    map.width = numberOf<uint32_t>(document, "width");
    map.height = numberOf<uint32_t>(document, "height");
    map.tileWidth = numberOf<uint16_t>(document, "tilewidth");
    map.tileHeight = numberOf<uint16_t>(document, "tileheight");
    if (const auto sets = document.find("tilesets"); sets != document.end() && sets->is_array()) {
        for (const Json& set : *sets) {
            map.tilesets.push_back(tilesetOfJson(set));
        }
    }
    const auto infinite = document.find("infinite");
    // A missing "infinite", or one that is not true or false, means a finite map.
    if (auto fault = layersOfJson(
            document, infinite != document.end() && infinite->is_boolean() && infinite->get<bool>(),
            map)) {
        return *fault;
    }
    return map;
}

}  // namespace

Outcome<TiledMap> readTiledMap(std::span<const uint8_t> bytes, bool json) {
    // Checked before either parser sees the bytes, so this bounds what they and the decoding after
    // them are given.
    if (bytes.size() > kLargestTiledFile) {
        return Failure{"it holds more than 64 MiB", {}};
    }
    // Memory may run out in the parsers or in any of the lists and texts built from them; all of
    // that ends as a Failure here and not as an exception for the caller.
    try {
        Outcome<TiledMap> map = json ? mapOfJson(bytes) : mapOfXml(bytes);
        if (!map) {
            return map;
        }
        // These checks are made once for both forms. A size left out of the file was read as 0 and
        // shows up here.
        if (map->tileWidth == 0 || map->tileHeight == 0) {
            return Failure{"it gives no tile size", {}};
        }
        if (map->tilesets.empty()) {
            return Failure{"it has no tile set", {}};
        }
        // A map with nothing but object or image layers ends here, since those went to `skipped`.
        if (map->layers.empty()) {
            return Failure{"it has no tile layer", {}};
        }
        // First IDs have to rise strictly, so that an ID belongs to the last set that does not
        // start above it. Sets starting at 1 and 257 pass; two that both start at 1 do not.
        uint32_t lastFirst = 0;
        for (const TiledTileset& set : map->tilesets) {
            if (set.firstGid == 0 || set.firstGid <= lastFirst) {
                return Failure{joined({"the tile set '", terminalText(set.name),
                                       "' has no "
                                       "\"firstgid\" above the last tile set's"}),
                               {}};
            }
            lastFirst = set.firstGid;
            // A set with a source has its details in a file of its own, so its size, image and
            // tile count may rightly be missing here. readTiledTileset makes the same check when
            // given that file.
            if (set.source.empty()) {
                if (auto fault = tilesetFault(set)) {
                    return *fault;
                }
            }
        }
        return map;
    } catch (const std::bad_alloc&) {
        return fixedFailure(FixedText::NoMemory);
    }
}

Outcome<TiledTileset> readTiledTileset(std::span<const uint8_t> bytes, bool json) {
    if (bytes.size() > kLargestTiledFile) {
        return Failure{"it holds more than 64 MiB", {}};
    }
    try {
        TiledTileset set;
        if (json) {
            Outcome<Json> parsed = parseJson(bytes);
            if (!parsed) {
                return parsed.failure();
            }
            // parseJson has made sure of an object, so the blank set that tilesetOfJson gives for
            // anything else does not arise.
            set = tilesetOfJson(*parsed);
        } else {
            pugi::xml_document doc;
            if (Outcome<pugi::xml_document*> parsed = parseXml(bytes, doc); !parsed) {
                return parsed.failure();
            }
            const pugi::xml_node node = doc.child("tileset");
            if (!node) {
                return Failure{"it has no <tileset>", {}};
            }
            set = tilesetOfXml(node);
        }
        // The first ID and the source belong to a map's reference to the set, so whatever the
        // set's own file holds under those names is cleared.
        set.firstGid = 0;
        set.source.clear();
        // Made without a condition, unlike in readTiledMap: this file is where the details have to
        // be.
        if (auto fault = tilesetFault(set)) {
            return *fault;
        }
        return set;
    } catch (const std::bad_alloc&) {
        return fixedFailure(FixedText::NoMemory);
    }
}

}  // namespace morvidex
