// Reading a Tiled map and the files it names, each relative to the file that names it.
#include "driver/tiled_input.h"

#include <filesystem>
#include <memory>

#include "common/joined.h"
#include "common/name_ending.h"
#include "common/terminal_text.h"
#include "driver/messages.h"
#include "image/frame_data.h"
#include "maps/tiled_map.h"
#include "platform/loaded_file.h"
#include "tiles/tile_sheet.h"

namespace morvidex {

namespace {

// Turns a Tiled map into numbered tile layers and one sheet holding the tiles those numbers index.
// The map is read first, then each tile set and its picture, which fixes the number of every set's
// first tile; only then can the layers' IDs be translated. The tile sources are listed in that
// same numbering, optionally reduced to the used ones, and drawn into the sheet last. Any step
// that fails ends the load with a message naming what is at fault.
constexpr uint16_t kTilesPerRow = 16;

// Chooses the JSON reader for maps and tile sets alike; a name with another ending goes to the
// other form's reader.
bool isJsonName(std::string_view name) {
    return endsWith(name, ".tmj") || endsWith(name, ".tsj") || endsWith(name, ".json");
}

// `name` as the file `from` names it: relative to the folder `from` is in.
std::string besideOf(const std::string& from, const std::string& name) {
    const std::filesystem::path path(name);
    if (path.is_absolute()) {
        return name;
    }
    // The name is tidied as text alone, without looking at the disk: maps/a.tmx naming
    // ../sets/b.tsx gives sets/b.tsx.
    return (std::filesystem::path(from).parent_path() / path).lexically_normal().string();
}

// A file of Tiled's, read whole within its bound; the failure names it.
Outcome<std::unique_ptr<LoadedFile>> loadTiledFile(const std::string& name) {
    auto file = std::make_unique<LoadedFile>();
    const auto bound = [](std::span<const uint8_t>) { return kLargestTiledFile + 1; };
    const std::string_view fault = faultOf(loadInputFile(name, *file, bound));
    if (!fault.empty()) {
        return Failure{
            joined({"The file ", terminalText(name), " cannot be read: ", std::string(fault)}), {}};
    }
    return file;
}

// A tile set's picture, loaded and read as an input is.
struct TilesetPicture {
    LoadedFile file;
    AnalysedImage image;
};

}  // namespace

// Unlike isJsonName, this leaves out .tsj, the ending of a tile set, which is no map by itself.
bool isTiledMapName(std::string_view name) {
    return endsWith(name, ".tmx") || endsWith(name, ".tmj") || endsWith(name, ".json");
}

Outcome<TiledLevel> loadTiledLevel(const std::string& file, bool emptyTile, bool usedOnly,
                                   const AnalysisRules& rules) {
    const std::string mapName = joined({"The map ", terminalText(file), " cannot be used: "});
    Outcome<std::unique_ptr<LoadedFile>> loaded = loadTiledFile(file);
    if (!loaded) {
        return loaded.failure();
    }
    Outcome<TiledMap> read = readTiledMap((*loaded)->view(), isJsonName(file));
    if (!read) {
        return Failure{mapName + read.failure().message, {}};
    }
    TiledMap& map = *read;
    TiledLevel level;
    level.tileWidth = map.tileWidth;
    level.tileHeight = map.tileHeight;
    // Skipped layers do not fail the load; each becomes a note for the caller to report.
    for (const std::string& skipped : map.skipped) {
        level.notes.push_back(joined({skipped, " is passed over: only tile layers become maps"}));
    }
    // External tile sets, then every set's picture.
    std::vector<std::unique_ptr<TilesetPicture>> pictures;
    std::vector<size_t> firstNumber;  // each set's first tile's number
    // The empty tile, when asked for, takes number 0 and moves every set's tiles up by one.
    size_t tiles = emptyTile ? 1 : 0;
    for (TiledTileset& set : map.tilesets) {
        // A picture's name is relative to the file that holds the set's description: the map for
        // an embedded set, the tile set's own file for an external one.
        std::string holder = file;  // the file that names the set's picture
        if (!set.source.empty()) {
            holder = besideOf(file, set.source);
            level.filesRead.push_back(holder);
            Outcome<std::unique_ptr<LoadedFile>> setFile = loadTiledFile(holder);
            if (!setFile) {
                return setFile.failure();
            }
            Outcome<TiledTileset> external =
                readTiledTileset((*setFile)->view(), isJsonName(holder));
            if (!external) {
                return Failure{joined({"The tile set ", terminalText(holder),
                                       " cannot be used: ", external.failure().message}),
                               {}};
            }
            // The first ID belongs to the map's reference to the set, so it is kept across the
            // assignment that replaces the whole entry.
            const uint32_t first = set.firstGid;
            set = std::move(*external);
            set.firstGid = first;
        }
        const std::string setName = joined({"the tile set '", terminalText(set.name), "'"});
        // All sets share one sheet and one tile size, so a set with tiles of another size cannot
        // be mixed in.
        if (set.tileWidth != map.tileWidth || set.tileHeight != map.tileHeight) {
            return Failure{
                joined({mapName, setName, " has tiles of ", std::to_string(set.tileWidth), "x",
                        std::to_string(set.tileHeight), ", the map ", std::to_string(map.tileWidth),
                        "x", std::to_string(map.tileHeight)}),
                {}};
        }
        const std::string imageName = besideOf(holder, set.image);
        level.filesRead.push_back(imageName);
        auto picture = std::make_unique<TilesetPicture>();
        switch (loadInputFile(imageName, picture->file)) {
            case LoadError::None:
                break;
            case LoadError::Memory:
                return fixedFailure(FixedText::NoMemory);
            default:
                return Failure{joined({mapName, setName, "'s picture ", terminalText(imageName),
                                       " cannot be read"}),
                               {}};
        }
        if (const ImageError error = picture->image.analyse(picture->file.view(), rules);
            error != ImageError::None) {
            return Failure{joined({mapName, setName, "'s picture ", terminalText(imageName), ": ",
                                   std::string(messageFor(error))}),
                           {}};
        }
        const Picture& image = picture->image.picture();
        // Rounded up, so a partly filled last row counts: 10 tiles in 4 columns take 3 rows.
        const uint64_t rows = (set.tileCount + set.columns - 1) / set.columns;
        // The last tile needs no spacing after it, hence the subtraction. With margin 1, 4
        // columns, width 16 and spacing 2, the right edge is 1 + 4 * 18 - 2 = 71. The 64-bit
        // operands keep the products from wrapping before the comparison.
        const uint64_t right =
            set.margin + uint64_t{set.columns} * (set.tileWidth + set.spacing) - set.spacing;
        const uint64_t bottom = set.margin + rows * (set.tileHeight + set.spacing) - set.spacing;
        if (right > image.width || bottom > image.height) {
            return Failure{
                joined({mapName, setName, " has ", std::to_string(set.tileCount), " tiles in ",
                        std::to_string(set.columns), " columns, more than its picture of ",
                        std::to_string(image.width), "x", std::to_string(image.height),
                        " pixels holds"}),
                {}};
        }
        // Taken before the set's own tiles are added: with the empty tile and sets of 10 and 20
        // tiles, the first numbers are 1 and 11.
        firstNumber.push_back(tiles);
        tiles += set.tileCount;
        pictures.push_back(std::move(picture));
    }
    // Checked before the layers are translated, since their entries are 16 bits wide.
    if (tiles > kMostFrames) {
        return Failure{
            joined({mapName, "its tile sets hold ", std::to_string(tiles), " tiles, more than the ",
                    std::to_string(kMostFrames), " a table of tiles indexes"}),
            {}};
    }
    // Each layer's IDs as the tiles' numbers, flips as the map's bits.
    for (const TiledLayer& layer : map.layers) {
        TileLayer out;
        out.name = labelPartOf(layer.name);
        out.map.mapWidth = static_cast<uint16_t>(layer.width);
        out.map.mapHeight = static_cast<uint16_t>(layer.height);
        out.map.tileWidth = map.tileWidth;
        out.map.tileHeight = map.tileHeight;
        // Numbers start at 0, so 256 tiles still end at 255 and fit a byte. This is settled again
        // if unused tiles are dropped.
        out.map.words = tiles > 256;
        out.map.map.reserve(layer.gids.size());
        const std::string named = joined({"the layer '", terminalText(layer.name), "'"});
        for (size_t i = 0; i < layer.gids.size(); ++i) {
            const uint32_t gid = layer.gids[i];
            const std::string place = joined({" at x ", std::to_string(i % layer.width), ", y ",
                                              std::to_string(i / layer.width)});
            // The ID shares its 32 bits with the flip flags, so it is masked out before any
            // comparison with a set's range.
            const uint32_t id = gid & kTiledIdMask;
            if ((gid & (kTiledFlipD | kTiledHexTurn)) != 0) {
                return Failure{joined({mapName, named, " turns the tile", place,
                                       " about its diagonal, which a map entry cannot hold"}),
                               {}};
            }
            uint32_t number = 0;
            // ID 0 marks a cell without a tile. It keeps number 0, which is free for it only when
            // the empty tile was reserved.
            if (id == 0) {
                if (!emptyTile) {
                    return Failure{joined({mapName, named, " has an empty cell", place,
                                           "; --empty-tile numbers empty cells 0"}),
                                   {}};
                }
            } else {
                // Searches from the back for the last set starting at or below the ID, which
                // relies on the sets being in ascending order of first ID. With first IDs 1 and
                // 11, ID 14 stops at the second set.
                size_t set = map.tilesets.size();
                while (set > 0 && map.tilesets[set - 1].firstGid > id) {
                    --set;
                }
                // The ID may lie below the first set, or past the end of the set found, in a gap
                // between sets or after the last.
                if (set == 0 ||
                    id - map.tilesets[set - 1].firstGid >= map.tilesets[set - 1].tileCount) {
                    return Failure{joined({mapName, named, " has the tile ID ", std::to_string(id),
                                           place, ", which no tile set holds"}),
                                   {}};
                }
                // Swaps the set's first ID for its first number: ID 14 in a set starting at ID 11
                // and number 10 becomes 10 + 3 = 13.
                number = static_cast<uint32_t>(firstNumber[set - 1] + id -
                                               map.tilesets[set - 1].firstGid);
            }
            const bool flipped = (gid & (kTiledFlipH | kTiledFlipV)) != 0;
            // A mirrored entry keeps its flips in the bits above the number mask, so a larger
            // number would run into them.
            if (flipped && number > kTileNumberMask) {
                return Failure{joined({mapName, named, " mirrors the tile ", std::to_string(number),
                                       place, "; a mirrored tile's number must be below 16384"}),
                               {}};
            }
            // One mirrored cell is enough to mark the whole layer as carrying flip bits.
            out.map.flipBits = out.map.flipBits || flipped;
            out.map.map.push_back(
                static_cast<uint16_t>(number | ((gid & kTiledFlipH) != 0 ? kTileFlipH : 0) |
                                      ((gid & kTiledFlipV) != 0 ? kTileFlipV : 0)));
        }
        // Compared after labelPartOf, so two layers with different names in the map can still
        // clash here.
        for (const TileLayer& earlier : level.layers) {
            if (earlier.name == out.name) {
                return Failure{joined({mapName, named, " makes the name ", out.name,
                                       ", as another layer does"}),
                               {}};
            }
        }
        level.layers.push_back(std::move(out));
    }
    // Every tile drawn into one picture, 16 a row, the empty tile transparent.
    std::vector<TileSource> sources;
    // Placed first so that a source's index equals its tile number; the null picture stands for
    // the transparent tile.
    if (emptyTile) {
        sources.push_back({nullptr, 0, 0});
    }
    // Sets and tiles are walked in the order that gave firstNumber its values, which keeps index
    // and number equal.
    for (size_t s = 0; s < map.tilesets.size(); ++s) {
        const TiledTileset& set = map.tilesets[s];
        for (uint32_t t = 0; t < set.tileCount; ++t) {
            // Column and row come from the remainder and quotient: tile 5 of 4 columns, with
            // margin 1, size 16 and spacing 2, starts at x 19, y 19.
            sources.push_back({&pictures[s]->image.picture(),
                               static_cast<uint16_t>(
                                   set.margin + t % set.columns * (set.tileWidth + set.spacing)),
                               static_cast<uint16_t>(
                                   set.margin + t / set.columns * (set.tileHeight + set.spacing))});
        }
    }
    if (usedOnly) {
        // The tiles the layers use, renumbered in their order; the empty tile stays 0.
        std::vector<int32_t> renumbered(sources.size(), -1);
        // Marked even if no cell is empty, so the empty tile keeps number 0.
        if (emptyTile) {
            renumbered[0] = 0;
        }
        for (const TileLayer& layer : level.layers) {
            for (uint16_t entry : layer.map.map) {
                // Without flip bits the whole entry is the number, so masking it would cut off
                // large ones.
                const uint16_t number =
                    layer.map.flipBits ? static_cast<uint16_t>(entry & kTileNumberMask) : entry;
                renumbered[number] = 0;
            }
        }
        std::vector<TileSource> used;
        // Going up in the old order keeps the tiles' order and closes the gaps: used tiles 0, 5
        // and 9 become 0, 1 and 2. Each mark is tested before its own slot is overwritten, so a
        // final number of 0 is not taken for a mark.
        for (size_t k = 0; k < sources.size(); ++k) {
            if (renumbered[k] == 0) {
                renumbered[k] = static_cast<int32_t>(used.size());
                used.push_back(sources[k]);
            }
        }
        for (TileLayer& layer : level.layers) {
            // Fewer tiles may now fit a byte each where the full sets did not.
            layer.map.words = used.size() > 256;
            for (uint16_t& entry : layer.map.map) {
                // The flips are lifted off, the bare number looked up, and the flips put back. A
                // new number is never above the old one, so it stays clear of them.
                const uint16_t flips =
                    layer.map.flipBits ? static_cast<uint16_t>(entry & ~kTileNumberMask) : 0;
                const uint16_t number = static_cast<uint16_t>(entry & ~flips);
                entry = static_cast<uint16_t>(renumbered[number] | flips);
            }
        }
        sources = std::move(used);
    }
    level.tiles = sources.size();
    level.sheet = composeTiles(sources, map.tileWidth, map.tileHeight, kTilesPerRow);
    // A sheet of width 0 is how composeTiles reports that the tiles do not fit.
    if (level.sheet.width == 0) {
        return Failure{joined({mapName, "its tiles do not fit one picture of 65535x65535 pixels"}),
                       {}};
    }
    return level;
}

}  // namespace morvidex
