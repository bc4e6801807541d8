// A map made in Tiled as an input: the map file and the tile set files and pictures it names,
// read and drawn into one picture of every tile, and each tile layer made a map of the tiles'
// numbers (the designer's: ID less the tile set's first ID, the tile sets one after another).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/outcome.h"
#include "image/analysed_image.h"
#include "tiles/tile_set.h"

namespace morvidex {

// Whether an input is a map made in Tiled, by its name: .tmx, .tmj or .json.
bool isTiledMapName(std::string_view name);

struct TiledLevel {
    Picture sheet;  // every tile, 16 a row, in the order of their numbers
    uint16_t tileWidth = 0;
    uint16_t tileHeight = 0;
    size_t tiles = 0;
    std::vector<TileLayer> layers;
    std::vector<std::string> notes;      // what was passed over (object layers)
    std::vector<std::string> filesRead;  // the tile set files and pictures, for the depfile
};

// The map and what it names, read; with `emptyTile`, tile 0 is the empty tile (empty cells'
// number) and every tile of the sets one more; without it an empty cell is refused.
// With `usedOnly`, only the tiles some layer uses are kept (the empty tile too), numbered in
// the order of their numbers.
Outcome<TiledLevel> loadTiledLevel(const std::string& file, bool emptyTile, bool usedOnly,
                                   const AnalysisRules& rules);

}  // namespace morvidex
