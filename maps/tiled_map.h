// Maps made in Tiled, as its XML (.tmx, .tsx) and JSON (.tmj, .tsj) files hold them: the
// map's size and tile size, its tile sets (embedded, or named by their own file for the caller
// to read), and each tile layer's cells as Tiled's global tile IDs, flip bits kept. Layer data
// is read as CSV, as XML <tile> elements, or as base64 of the little-endian IDs, bare or
// compressed by zlib, gzip or zstd; infinite maps' chunks are laid into one rectangle.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/outcome.h"

namespace morvidex {

// The flags Tiled keeps in a global tile ID's top bits.
inline constexpr uint32_t kTiledFlipH = 0x80000000u;
inline constexpr uint32_t kTiledFlipV = 0x40000000u;
inline constexpr uint32_t kTiledFlipD = 0x20000000u;    // turned about the diagonal
inline constexpr uint32_t kTiledHexTurn = 0x10000000u;  // hexagonal maps' 120-degree turn
inline constexpr uint32_t kTiledIdMask = 0x0FFFFFFFu;

struct TiledTileset {
    uint32_t firstGid = 0;
    std::string name;
    std::string source;  // an external tile set's file, as the map names it (else empty)
    uint16_t tileWidth = 0;
    uint16_t tileHeight = 0;
    uint16_t spacing = 0;
    uint16_t margin = 0;
    uint32_t columns = 0;
    uint32_t tileCount = 0;
    std::string image;  // its picture, as the file that holds the tile set names it
};

struct TiledLayer {
    std::string name;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> gids;  // row by row, 0 for an empty cell
};

struct TiledMap {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t tileWidth = 0;
    uint16_t tileHeight = 0;
    std::vector<TiledTileset> tilesets;
    std::vector<TiledLayer> layers;
    std::vector<std::string> skipped;  // layers that are not tile layers, as notes name them
};

// The most cells a layer may hold, and the most bytes a map or tile set file may take.
inline constexpr uint64_t kMostLayerCells = uint64_t{1} << 24;
inline constexpr uint64_t kLargestTiledFile = uint64_t{64} << 20;

// The map, or what keeps it from being used (naming the layer or tile set at fault). `json`
// says which of Tiled's forms the bytes are in.
Outcome<TiledMap> readTiledMap(std::span<const uint8_t> bytes, bool json);

// An external tile set (.tsx or .tsj): every field but its first ID, which the map gives.
Outcome<TiledTileset> readTiledTileset(std::span<const uint8_t> bytes, bool json);

}  // namespace morvidex
