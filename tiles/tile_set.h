// A level cut into tiles: each distinct tile kept once, in the order first met, and a map of
// tile numbers, one a cell. Tiles are compared by their palette numbers, as the include would
// write them, so that two cells that differ only where the game cannot see (colours of
// transparent pixels) are one tile.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/outcome.h"
#include "image/frame_rect.h"
#include "image/picture.h"
#include "image/pixel_row_cursor.h"
#include "palette/numbering.h"

namespace morvidex {

// The mirrors of a kept tile that count as that tile.
enum class TileFlips : uint8_t { None = 0, H = 1, V = 2, HV = 3 };

// The bits of a map entry that say how its tile is drawn: mirrored left to right (h), upside
// down (v), or both; the tile's number is in the bits below.
inline constexpr uint16_t kTileFlipH = 0x8000;
inline constexpr uint16_t kTileFlipV = 0x4000;
inline constexpr uint16_t kTileNumberMask = 0x3FFF;

// The largest tile: 64x64 pixels.
inline constexpr uint16_t kLargestTile = 64;

struct TileRules {
    uint16_t width = 8;
    uint16_t height = 8;
    TileFlips flips = TileFlips::None;
    // Tile 0 is the wholly transparent tile, met or not, and every such cell is 0.
    bool emptyTile = false;
};

struct TileSet {
    // Each tile as the cell it was first met in (0x0 at 0,0 for an empty tile 0 that no cell
    // holds).
    std::vector<FrameRect> tiles;
    uint16_t mapWidth = 0;
    uint16_t mapHeight = 0;
    // Each cell's entry, row by row: the tile's number, and where flips are counted the
    // flip bits.
    std::vector<uint16_t> map;
    bool flipBits = false;  // the entries may hold flip bits
    uint16_t tileWidth = 0;
    uint16_t tileHeight = 0;

    // The entries are words whatever the count: the map of a tile set written apart, which
    // other levels may grow past 256 tiles.
    bool words = false;

    // Whether an entry needs a word: past 255, or holding flip bits.
    bool wordEntries() const { return flipBits || words || tiles.size() > 256; }
    // The entries as the map's bytes: a byte each, or a little-endian word each.
    std::vector<uint8_t> entryBytes() const {
        std::vector<uint8_t> bytes;
        for (uint16_t entry : map) {
            bytes.push_back(static_cast<uint8_t>(entry));
            if (wordEntries()) {
                bytes.push_back(static_cast<uint8_t>(entry >> 8));
            }
        }
        return bytes;
    }
};

// A named map of a tile set (a layer of a map made in Tiled): its name as a label's part.
struct TileLayer {
    std::string name;
    TileSet map;
};

class TileIndex;

// Cuts levels one after another into one tile set: a tile first met in a later level takes
// the next number. Where asked, it keeps each tile's pixels (their colours and transparency),
// so that the tile set can be drawn as a picture of its own once every level is cut.
class TileCutter {
  public:
    TileCutter(const TileRules& rules, bool keepPixels);
    ~TileCutter();
    TileCutter(const TileCutter&) = delete;
    TileCutter& operator=(const TileCutter&) = delete;

    // The level's tiles of rules.width x rules.height (which divide its size: the caller
    // checks), numbered by `numbering`: its map, and as `tiles` the cells of the tiles first
    // met in it (all of them for the first level); the failure where there are more distinct
    // tiles than a map entry can number.
    Outcome<TileSet> cut(const Picture& picture, const Numbering& numbering);

    // Adds each of the picture's `cells` as the next tile, whatever it holds (a given tile
    // set keeps its numbers, a tile twice kept twice).
    void addCells(const Picture& picture, const Numbering& numbering,
                  std::span<const FrameRect> cells);

    // From now on a cell that is no kept tile is refused, naming its place, not added.
    void freeze(std::string refusal) { frozen_ = std::move(refusal); }

    // The tiles so far.
    size_t count() const;

    // The tiles kept, `perRow` a row, as one picture (stored top row first): tile k at column
    // k % perRow and row k / perRow, the empty tile and the rest of the last row transparent.
    // Empty (no pixels) where the pixels were not kept or there is no memory for them.
    Picture sheet(uint16_t perRow) const;

  private:
    // Keeps the pixels of a tile first met at `cell` of the level the cursor walks.
    void keepPixels(const PixelRowCursor& cursor, const FrameRect& cell);

    TileRules rules_;
    bool keepPixels_;
    std::optional<std::string> frozen_;  // what a new tile is refused with, once frozen
    std::unique_ptr<TileIndex> index_;
    std::vector<uint8_t> colours_;      // each kept tile's pixels, 3 bytes each, row by row
    std::vector<uint8_t> transparent_;  // and their transparency, a byte each
};

// One level's tiles: TileCutter's cut of a level alone.
Outcome<TileSet> cutTiles(const Picture& picture, const Numbering& numbering,
                          const TileRules& rules);

}  // namespace morvidex
