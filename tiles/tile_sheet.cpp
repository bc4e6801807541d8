// Drawing tiles into one picture, stored top row first.
#include "tiles/tile_sheet.h"

#include <algorithm>
#include <cstring>

#include "image/pixel_row_cursor.h"

namespace morvidex {

// Unlike TileCutter::sheet, reads each tile straight from its own picture, so tiles may come from
// different ones. Each tile's width x height area must lie within its picture, as no bounds are
// checked here.
Picture composeTiles(std::span<const TileSource> tiles, uint16_t width, uint16_t height,
                     uint16_t perRow) {
    Picture sheet;
    if (tiles.empty() || width == 0 || height == 0 || perRow == 0) {
        return sheet;
    }
    const size_t columns = std::min<size_t>(perRow, tiles.size());
    const size_t rows = (tiles.size() + columns - 1) / columns;
    // Both sides must fit the picture's 16-bit sizes; otherwise the result is empty.
    if (columns * width > 65535 || rows * height > 65535) {
        return sheet;
    }
    sheet.width = static_cast<uint16_t>(columns * width);
    sheet.height = static_cast<uint16_t>(rows * height);
    const uint64_t count = sheet.pixelCount();
    sheet.decoded = allocateLargeBuffer(count * 3 + 1, true);
    sheet.transparent = allocateLargeBuffer(count + 1);
    if (!sheet.decoded || !sheet.transparent) {
        return Picture();
    }
    std::fill_n(sheet.transparent.get(), count, uint8_t{1});
    for (size_t k = 0; k < tiles.size(); ++k) {
        const TileSource& tile = tiles[k];
        // A tile without a picture keeps its place in the grid and stays transparent.
        if (tile.picture == nullptr) {
            continue;
        }
        const PixelRowCursor cursor(*tile.picture);
        const size_t left = k % columns * width;
        const size_t top = k / columns * height;
        for (uint16_t y = 0; y < height; ++y) {
            const PixelRow row = cursor.rowAt(static_cast<uint16_t>(tile.y + y));
            const size_t at = (top + y) * sheet.width + left;
            for (uint16_t x = 0; x < width; ++x) {
                const auto column = static_cast<uint16_t>(tile.x + x);
                std::memcpy(sheet.decoded.get() + (at + x) * 3, row.pixel(column), 3);
                // The step is in colour bytes, three a pixel; divided by 3 it moves by flags,
                // backwards where negative.
                const ptrdiff_t flag = static_cast<ptrdiff_t>(column) * (row.step / 3);
                // A picture without flags is wholly opaque, so the 1 set beforehand must be
                // cleared here.
                sheet.transparent[at + x] =
                    row.transparent != nullptr && row.transparent[flag] != 0 ? 1 : 0;
            }
        }
    }
    if (std::find(sheet.transparent.get(), sheet.transparent.get() + count, uint8_t{1}) ==
        sheet.transparent.get() + count) {
        // Readers take missing flags to mean opaque, so an all-zero buffer can go.
        sheet.transparent.reset();  // no pixel is transparent
    }
    sheet.pixels = std::span<const uint8_t>(sheet.decoded.get(), count * 3);
    return sheet;
}

}  // namespace morvidex
