// Tiles from several pictures drawn into one: a tile set's picture, its tiles in the order of
// their numbers, so many a row.
#pragma once

#include <cstdint>
#include <span>

#include "image/picture.h"

namespace morvidex {

// A tile's pixels: the tile at x, y of the picture (none: a wholly transparent tile).
struct TileSource {
    const Picture* picture = nullptr;
    uint16_t x = 0;
    uint16_t y = 0;
};

// The tiles of width x height, `perRow` a row, tile k at column k % perRow and row k / perRow;
// what no tile covers is transparent. Empty where it would pass 65535 pixels either way or
// there is no memory for it.
Picture composeTiles(std::span<const TileSource> tiles, uint16_t width, uint16_t height,
                     uint16_t perRow);

}  // namespace morvidex
