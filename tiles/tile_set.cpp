// Cutting a level into tiles: the picture numbered once, each cell's numbers hashed and
// looked up among the tiles kept, then among their mirrors where flips count.
#include "tiles/tile_set.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>

#include "image/pixel_row_cursor.h"

namespace morvidex {

namespace {

// A tile's numbers, row after row.
using TileBytes = std::basic_string_view<uint8_t>;

uint64_t hashOf(TileBytes bytes) {
    uint64_t hash = 0xcbf29ce484222325u;  // FNV-1a
    for (uint8_t byte : bytes) {
        hash = (hash ^ byte) * 0x100000001b3u;
    }
    return hash;
}

// The tiles kept, by the hash of their numbers.
class TileIndex {
  public:
    explicit TileIndex(size_t tileBytes) : tileBytes_(tileBytes) {}

    // The number of the kept tile with these numbers; none where none has them.
    std::optional<uint16_t> find(TileBytes bytes) const {
        const auto [first, last] = byHash_.equal_range(hashOf(bytes));
        for (auto it = first; it != last; ++it) {
            if (tileAt(it->second) == bytes) {
                return it->second;
            }
        }
        return std::nullopt;
    }

    uint16_t add(TileBytes bytes) {
        const auto number = static_cast<uint16_t>(count_++);
        kept_.insert(kept_.end(), bytes.begin(), bytes.end());
        byHash_.emplace(hashOf(bytes), number);
        return number;
    }

    size_t count() const { return count_; }

  private:
    TileBytes tileAt(uint16_t number) const {
        return TileBytes(kept_.data() + size_t{number} * tileBytes_, tileBytes_);
    }

    size_t tileBytes_;
    size_t count_ = 0;
    std::vector<uint8_t> kept_;
    std::unordered_multimap<uint64_t, uint16_t> byHash_;
};

// The cell's numbers mirrored: left to right where `h`, upside down where `v`.
void mirror(TileBytes tile, uint16_t width, uint16_t height, bool h, bool v,
            std::vector<uint8_t>& out) {
    out.resize(tile.size());
    for (uint16_t y = 0; y < height; ++y) {
        const uint8_t* from = tile.data() + size_t{v ? height - 1u - y : y} * width;
        uint8_t* to = out.data() + size_t{y} * width;
        if (h) {
            std::reverse_copy(from, from + width, to);
        } else {
            std::copy(from, from + width, to);
        }
    }
}

}  // namespace

Outcome<TileSet> cutTiles(const Picture& picture, const Numbering& numbering,
                          const TileRules& rules) {
    const uint16_t width = rules.width;
    const uint16_t height = rules.height;
    TileSet set;
    set.mapWidth = static_cast<uint16_t>(picture.width / width);
    set.mapHeight = static_cast<uint16_t>(picture.height / height);
    set.flipBits = rules.flips != TileFlips::None;
    const size_t most = set.flipBits ? size_t{kTileNumberMask} + 1 : kMostFrames;
    set.map.reserve(size_t{set.mapWidth} * set.mapHeight);

    // One band of cells at a time: its rows numbered, then each cell gathered and looked up.
    const PixelRowCursor cursor(picture);
    PixelNumberer numberer(numbering);
    std::vector<uint8_t> band(size_t{picture.width} * height);
    std::vector<uint8_t> cell(size_t{width} * height);
    std::vector<uint8_t> mirrored;
    TileIndex index(cell.size());
    if (rules.emptyTile) {
        std::fill(cell.begin(), cell.end(), numbering.transparentNumber);
        index.add(TileBytes(cell.data(), cell.size()));
        set.tiles.push_back({0, 0, 0, 0});
    }
    const bool h = rules.flips == TileFlips::H || rules.flips == TileFlips::HV;
    const bool v = rules.flips == TileFlips::V || rules.flips == TileFlips::HV;
    for (uint16_t row = 0; row < set.mapHeight; ++row) {
        for (uint16_t y = 0; y < height; ++y) {
            numberer.numberRow(cursor.rowAt(static_cast<uint16_t>(row * height + y)),
                               band.data() + size_t{y} * picture.width);
        }
        for (uint16_t column = 0; column < set.mapWidth; ++column) {
            for (uint16_t y = 0; y < height; ++y) {
                const uint8_t* from =
                    band.data() + size_t{y} * picture.width + size_t{column} * width;
                std::copy(from, from + width, cell.data() + size_t{y} * width);
            }
            const TileBytes bytes(cell.data(), cell.size());
            std::optional<uint16_t> entry = index.find(bytes);
            // A cell equal to a kept tile drawn mirrored takes that tile and the mirror's bits;
            // the tile as it is comes first, so a symmetric tile is never marked mirrored.
            for (const auto& [mh, mv] : {std::pair{true, false}, {false, true}, {true, true}}) {
                if (entry || (mh && !h) || (mv && !v)) {
                    continue;
                }
                mirror(bytes, width, height, mh, mv, mirrored);
                if (const auto found = index.find(TileBytes(mirrored.data(), mirrored.size()))) {
                    entry = static_cast<uint16_t>(*found | (mh ? kTileFlipH : 0) |
                                                  (mv ? kTileFlipV : 0));
                }
            }
            if (!entry) {
                if (index.count() == most) {
                    return Failure{"The level has more than " + std::to_string(most) +
                                       " distinct tiles, the most a map entry numbers" +
                                       (set.flipBits ? " beside its flip bits" : ""),
                                   {}};
                }
                entry = index.add(bytes);
                set.tiles.push_back({static_cast<uint16_t>(column * width),
                                     static_cast<uint16_t>(row * height), width, height});
            }
            set.map.push_back(*entry);
        }
    }
    return set;
}

}  // namespace morvidex
