// Cutting a level into tiles, a band of map rows at a time: the band's rows numbered and each
// cell's numbers gathered and hashed (with its mirrors' where flips count) on every core, then
// each cell looked up in order among the tiles kept, so that tiles are numbered as first met.
#include "tiles/tile_set.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <unordered_map>

#include "common/joined.h"
#include "common/parallel_work.h"
#include "image/pixel_row_cursor.h"

namespace morvidex {

namespace {

// The ways a cell is looked at: as it is, mirrored left to right, upside down, both.
constexpr std::array<std::pair<bool, bool>, 4> kMirrors = {
    {{false, false}, {true, false}, {false, true}, {true, true}}};

// A band holds at most this many pixels, and this many cells, so that its hashes stay small
// whatever the tile size.
constexpr uint64_t kBandPixels = uint64_t{1} << 22;
// 8x8 tiles meet both limits at once (2^22 / 64 = 2^16 cells); smaller tiles are held by this one,
// larger ones by the pixels.
constexpr uint64_t kBandCells = uint64_t{1} << 16;

// The hash only picks candidates: find compares the numbers themselves before it takes a tile, so
// a collision costs time and never merges two tiles.
uint64_t hashOf(const uint8_t* bytes, size_t size) {
    uint64_t hash = 0x9E3779B97F4A7C15u ^ size;
    size_t at = 0;
    for (; at + 8 <= size; at += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + at, 8);
        hash = (hash ^ word) * 0xFF51AFD7ED558CCDu;
        // A multiplication carries only towards the high bits, so they are folded back down for
        // the next word to mix with.
        hash ^= hash >> 32;
    }
    // The bytes past the last whole word: a 6x6 tile's 36 bytes are four words and four single
    // bytes.
    for (; at < size; ++at) {
        hash = (hash ^ bytes[at]) * 0x100000001B3u;
    }
    return hash ^ (hash >> 29);
}

// The cell's numbers mirrored: left to right where `h`, upside down where `v`.
void mirror(const uint8_t* tile, uint16_t width, uint16_t height, bool h, bool v, uint8_t* out) {
    for (uint16_t y = 0; y < height; ++y) {
        // With `v` and a height of 8, row 0 is read from row 7. The 1u keeps the sum unsigned, as
        // size_t{} refuses a signed int.
        const uint8_t* from = tile + size_t{v ? height - 1u - y : y} * width;
        uint8_t* to = out + size_t{y} * width;
        if (h) {
            std::reverse_copy(from, from + width, to);
        } else {
            std::copy(from, from + width, to);
        }
    }
}

}  // namespace

// The tiles kept: their numbers, by the hash of their numbers.
class TileIndex {
  public:
    TileIndex(uint16_t width, uint16_t height)
        : width_(width), height_(height), bytes_(size_t{width} * height) {}

    // The kept tile equal to the cell mirrored so (whose numbers hash to `hash`); none where
    // no kept tile is.
    std::optional<uint16_t> find(uint64_t hash, const uint8_t* cell, bool h, bool v) const {
        // Kept tiles are listed by the hash of their unmirrored numbers, so `hash` must be that of
        // the cell mirrored by this same `h` and `v`.
        const auto [first, last] = byHash_.equal_range(hash);
        for (auto it = first; it != last; ++it) {
            if (equalsMirrored(tileAt(it->second), cell, h, v)) {
                return it->second;
            }
        }
        return std::nullopt;
    }

    // Adds without looking for an equal tile: cut searches first, addCells means to keep doubles.
    // The number is the count before the addition, which is also the tile's place in kept_, so the
    // two must grow together.
    uint16_t add(uint64_t hash, const uint8_t* cell) {
        const auto number = static_cast<uint16_t>(count_++);
        kept_.insert(kept_.end(), cell, cell + bytes_);
        byHash_.emplace(hash, number);
        return number;
    }

    size_t count() const { return count_; }

  private:
    // The pointer holds only until the next add, which may move kept_.
    const uint8_t* tileAt(uint16_t number) const { return kept_.data() + size_t{number} * bytes_; }

    // Compares in place, without building the mirrored cell. Each mirroring undoes itself, so a
    // mirrored cell equal to the tile means that the tile, drawn with the same mirroring, gives
    // the cell.
    bool equalsMirrored(const uint8_t* tile, const uint8_t* cell, bool h, bool v) const {
        if (!h && !v) {
            return std::memcmp(tile, cell, bytes_) == 0;
        }
        for (uint16_t y = 0; y < height_; ++y) {
            const uint8_t* row = tile + size_t{y} * width_;
            const uint8_t* from = cell + size_t{v ? height_ - 1u - y : y} * width_;
            // The reverse iterator starts at the row's last number and walks back to its first.
            if (h ? !std::equal(row, row + width_, std::reverse_iterator(from + width_))
                  : !std::equal(row, row + width_, from)) {
                return false;
            }
        }
        return true;
    }

    uint16_t width_;
    uint16_t height_;
    size_t bytes_;
    size_t count_ = 0;
    // The tiles' numbers end to end, bytes_ for each, in tile order.
    std::vector<uint8_t> kept_;
    // A multimap, as different tiles may share a hash and addCells may keep equal tiles under one.
    std::unordered_multimap<uint64_t, uint16_t> byHash_;
};

namespace {

// One band of map rows: each cell's numbers, and the hash of each way it is looked at.
struct Band {
    // Cell after cell rather than picture row after row: cell i is the tileBytes numbers from i *
    // tileBytes, ready to hash and compare as one run.
    std::vector<uint8_t> cells;
    // In the order of kMirrors. Ways that the rules leave out are not filled in, so they must not
    // be read.
    std::vector<std::array<uint64_t, 4>> hashes;
};

}  // namespace

TileCutter::TileCutter(const TileRules& rules, bool keepPixels)
    : rules_(rules),
      keepPixels_(keepPixels),
      index_(std::make_unique<TileIndex>(rules.width, rules.height)) {}

// Defined here, where TileIndex is complete: the unique_ptr cannot delete a type that is only
// declared.
TileCutter::~TileCutter() = default;

size_t TileCutter::count() const {
    return index_->count();
}

// Bands are numbered and hashed in parallel, but only this thread searches and adds to the index,
// so the numbering does not depend on the thread count. The index outlives the call: later levels
// find the tiles of earlier ones, and tiles added before a failure stay in it.
Outcome<TileSet> TileCutter::cut(const Picture& picture, const Numbering& numbering) {
    const TileRules& rules = rules_;
    TileIndex& index = *index_;
    const uint16_t width = rules.width;
    const uint16_t height = rules.height;
    const size_t tileBytes = size_t{width} * height;
    TileSet set;
    set.mapWidth = static_cast<uint16_t>(picture.width / width);
    set.mapHeight = static_cast<uint16_t>(picture.height / height);
    set.flipBits = rules.flips != TileFlips::None;
    set.tileWidth = width;
    set.tileHeight = height;
    // Flip bits leave 14 bits for the number, so 0x3FFF + 1 = 16384 tiles.
    const size_t most = set.flipBits ? size_t{kTileNumberMask} + 1 : kMostFrames;
    set.map.reserve(size_t{set.mapWidth} * set.mapHeight);
    const bool h = rules.flips == TileFlips::H || rules.flips == TileFlips::HV;
    const bool v = rules.flips == TileFlips::V || rules.flips == TileFlips::HV;
    // In the order of kMirrors; a cell mirrored both ways counts only under HV.
    std::array<bool, 4> looked = {true, h, v, h && v};

    // Only into an empty index, so that the tile gets number 0; a later level finds it there
    // already.
    if (rules.emptyTile && index.count() == 0) {
        const std::vector<uint8_t> empty(tileBytes, numbering.transparentNumber);
        index.add(hashOf(empty.data(), tileBytes), empty.data());
        set.tiles.push_back({0, 0, 0, 0});
        if (keepPixels_) {
            // The empty tile needs its share of both buffers too, since sheet finds tile k's
            // pixels at k * tileBytes.
            colours_.resize(tileBytes * 3);
            transparent_.resize(tileBytes, 1);
        }
    }
    // A picture narrower than a tile has no cells, and the band size below divides by mapWidth.
    if (set.mapWidth == 0) {
        return set;
    }
    const uint64_t rowPixels = uint64_t{picture.width} * height;
    // For a picture 256 wide in 8x8 tiles, a map row is 2048 pixels and 32 cells, so both limits
    // allow 2048 map rows, cut down to the map's height. At least one row is taken, or the loop
    // would not advance.
    const auto bandRows = static_cast<uint16_t>(std::clamp<uint64_t>(
        std::min(kBandPixels / rowPixels, kBandCells / set.mapWidth), 1, set.mapHeight));
    const PixelRowCursor cursor(picture);
    Band band;
    for (uint16_t firstRow = 0; firstRow < set.mapHeight; firstRow += bandRows) {
        const auto rows =
            static_cast<uint16_t>(std::min<uint32_t>(bandRows, set.mapHeight - firstRow));
        const size_t cells = size_t{rows} * set.mapWidth;
        band.cells.resize(cells * tileBytes);
        band.hashes.resize(cells);
        // Every core numbers and hashes a share of the band's map rows.
        const unsigned threads =
            std::min<unsigned>(threadCountFor(uint64_t{rows} * rowPixels, 0), rows);
        const bool done = runOnThreads(threads, [&](unsigned part) {
            // Each thread has its own numberer and buffers. The band is shared, but it was sized
            // beforehand and each thread writes only its own rows' cells and hashes.
            PixelNumberer numberer(numbering);
            std::vector<uint8_t> line(picture.width);
            std::vector<uint8_t> mirrored(tileBytes);
            // Shares meet without gap or overlap: 10 rows on 4 threads are 0-2, 2-5, 5-7 and 7-10,
            // each end excluded.
            const uint32_t from = uint32_t{rows} * part / threads;
            const uint32_t to = uint32_t{rows} * (part + 1) / threads;
            for (uint32_t row = from; row < to; ++row) {
                uint8_t* first = band.cells.data() + size_t{row} * set.mapWidth * tileBytes;
                for (uint16_t y = 0; y < height; ++y) {
                    const auto at = static_cast<uint16_t>((firstRow + row) * height + y);
                    numberer.numberRow(cursor.rowAt(at), line.data());
                    for (uint16_t column = 0; column < set.mapWidth; ++column) {
                        // Deals the picture row out: each run of `width` numbers becomes row y of
                        // its own cell.
                        std::memcpy(first + column * tileBytes + size_t{y} * width,
                                    line.data() + size_t{column} * width, width);
                    }
                }
                for (uint16_t column = 0; column < set.mapWidth; ++column) {
                    const uint8_t* cell = first + column * tileBytes;
                    std::array<uint64_t, 4>& hashes =
                        band.hashes[size_t{row} * set.mapWidth + column];
                    hashes[0] = hashOf(cell, tileBytes);
                    for (size_t m = 1; m < 4; ++m) {
                        if (looked[m]) {
                            mirror(cell, width, height, kMirrors[m].first, kMirrors[m].second,
                                   mirrored.data());
                            hashes[m] = hashOf(mirrored.data(), tileBytes);
                        }
                    }
                }
            }
        });
        if (!done) {
            return fixedFailure(FixedText::NoMemory);  // a worker ran out of memory
        }
        // In order: a cell equal to a kept tile takes it; else one equal to a kept tile drawn
        // mirrored takes that tile and the mirror's bits (the tile as it is comes first, so a
        // symmetric tile is never marked mirrored); else it is a new tile.
        for (size_t i = 0; i < cells; ++i) {
            const uint8_t* cell = band.cells.data() + i * tileBytes;
            std::optional<uint16_t> entry;
            for (size_t m = 0; m < 4 && !entry; ++m) {
                // This way's hash was not computed for this band.
                if (!looked[m]) {
                    continue;
                }
                const auto [mh, mv] = kMirrors[m];
                if (const auto found = index.find(band.hashes[i][m], cell, mh, mv)) {
                    // Tile 5 mirrored left to right becomes 0x8005; without flips the entry is the
                    // plain number.
                    entry = static_cast<uint16_t>(*found | (mh ? kTileFlipH : 0) |
                                                  (mv ? kTileFlipV : 0));
                }
            }
            if (!entry) {
                // Tested before the limit, so a frozen set always refuses by naming the place.
                // With 32 cells a row and 8x8 tiles, cell 37 of the first band is at x 40, y 8.
                if (frozen_) {
                    return Failure{
                        joined({"The cell at x ", std::to_string(i % set.mapWidth * width), ", y ",
                                std::to_string((firstRow + i / set.mapWidth) * height),
                                " is no tile of ", *frozen_}),
                        {}};
                }
                // Numbers run from 0 to most - 1, so at this count none is left.
                if (index.count() == most) {
                    return Failure{"The level has more than " + std::to_string(most) +
                                       " distinct tiles, the most a map entry numbers" +
                                       (set.flipBits ? " beside its flip bits" : ""),
                                   {}};
                }
                // Filed under its unmirrored hash only; a later mirror image reaches it through
                // its own mirrored hashes.
                entry = index.add(band.hashes[i][0], cell);
                const size_t row = firstRow + i / set.mapWidth;
                const size_t column = i % set.mapWidth;
                set.tiles.push_back({static_cast<uint16_t>(column * width),
                                     static_cast<uint16_t>(row * height), width, height});
                if (keepPixels_) {
                    // Must go with each added tile, in the same order, or the kept pixels would
                    // fall out of step with the numbers.
                    keepPixels(cursor, set.tiles.back());
                }
            }
            set.map.push_back(*entry);
        }
    }
    return set;
}

// Neither searches the index nor heeds freeze or the flip rules. Each rect must be of the rules'
// size: the row count comes from the rect, but the width copied and the cell buffer from the
// rules.
void TileCutter::addCells(const Picture& picture, const Numbering& numbering,
                          std::span<const FrameRect> cells) {
    const PixelRowCursor cursor(picture);
    PixelNumberer numberer(numbering);
    const size_t tileBytes = size_t{rules_.width} * rules_.height;
    std::vector<uint8_t> line(picture.width);
    std::vector<uint8_t> cell(tileBytes);
    for (const FrameRect& rect : cells) {
        for (uint16_t y = 0; y < rect.height; ++y) {
            numberer.numberRow(cursor.rowAt(static_cast<uint16_t>(rect.y + y)), line.data());
            std::memcpy(cell.data() + size_t{y} * rules_.width, line.data() + rect.x, rules_.width);
        }
        index_->add(hashOf(cell.data(), tileBytes), cell.data());
        if (keepPixels_) {
            keepPixels(cursor, rect);
        }
    }
}

// Appends to the end of both buffers, so it must run once for each tile, in number order.
void TileCutter::keepPixels(const PixelRowCursor& cursor, const FrameRect& cell) {
    for (uint16_t y = 0; y < cell.height; ++y) {
        const PixelRow row = cursor.rowAt(static_cast<uint16_t>(cell.y + y));
        for (uint16_t x = 0; x < cell.width; ++x) {
            const uint8_t* pixel = row.pixel(static_cast<uint16_t>(cell.x + x));
            colours_.insert(colours_.end(), pixel, pixel + 3);
            // row.step counts colour bytes, three a pixel, while the flags are one byte a pixel;
            // the signed type lets a negative step count backwards.
            const ptrdiff_t flag = static_cast<ptrdiff_t>(cell.x + x) * (row.step / 3);
            transparent_.push_back(row.transparent != nullptr && row.transparent[flag] != 0 ? 1
                                                                                            : 0);
        }
    }
}

Picture TileCutter::sheet(uint16_t perRow) const {
    Picture sheet;
    const size_t tiles = index_->count();
    if (!keepPixels_ || tiles == 0) {
        return sheet;
    }
    // Fewer tiles than `perRow` make a narrower sheet. Ten tiles at 4 a row give 4 columns and (10
    // + 3) / 4 = 3 rows.
    const size_t columns = std::min<size_t>(perRow, tiles);
    const size_t rows = (tiles + columns - 1) / columns;
    // A picture's sides are 16-bit, so a larger sheet is given up as empty rather than cut short.
    if (columns * rules_.width > 65535 || rows * rules_.height > 65535) {
        return sheet;
    }
    sheet.width = static_cast<uint16_t>(columns * rules_.width);
    sheet.height = static_cast<uint16_t>(rows * rules_.height);
    const uint64_t count = sheet.pixelCount();
    sheet.decoded = allocateLargeBuffer(count * 3 + 1, true);
    sheet.transparent = allocateLargeBuffer(count + 1);
    if (!sheet.decoded || !sheet.transparent) {
        // A fresh picture, since `sheet` already has its size set and would not read as empty.
        return Picture();
    }
    // All transparent at first, so that places after the last tile stay so; the copies below
    // overwrite the rest.
    std::fill_n(sheet.transparent.get(), count, uint8_t{1});
    const size_t tileBytes = size_t{rules_.width} * rules_.height;
    for (size_t k = 0; k < tiles; ++k) {
        const size_t left = k % columns * rules_.width;
        const size_t top = k / columns * rules_.height;
        for (uint16_t y = 0; y < rules_.height; ++y) {
            // Counted in pixels, so colours take it times 3. Tile 5 at 4 a row in 8x8 tiles starts
            // at left 8, top 8: 8 * 32 + 8 = 264.
            const size_t at = (top + y) * sheet.width + left;
            const size_t from = k * tileBytes + size_t{y} * rules_.width;
            std::memcpy(sheet.decoded.get() + at * 3, colours_.data() + from * 3,
                        size_t{rules_.width} * 3);
            std::memcpy(sheet.transparent.get() + at, transparent_.data() + from, rules_.width);
        }
    }
    if (std::find(sheet.transparent.get(), sheet.transparent.get() + count, uint8_t{1}) ==
        sheet.transparent.get() + count) {
        sheet.transparent.reset();  // no pixel is transparent
    }
    // A view into `decoded`, which must live as long as it is read; the spare byte allocated is
    // left out.
    sheet.pixels = std::span<const uint8_t>(sheet.decoded.get(), count * 3);
    return sheet;
}

Outcome<TileSet> cutTiles(const Picture& picture, const Numbering& numbering,
                          const TileRules& rules) {
    return TileCutter(rules, false).cut(picture, numbering);
}

}  // namespace morvidex
