// Choosing between the serial writer and the row pipeline.
#include "output/pixel_block.h"

#include "common/parallel_work.h"
#include "image/pixel_row_cursor.h"
#include "output/parallel_rows.h"

namespace morvidex {

namespace {

PixelBlockStats writeRowsInOrder(IncludeWriter& writer, const TgaImage& image,
                                 const ColourTable& table, uint8_t indexOffset) {
    PixelBlockStats stats;
    PixelValueLookup lookup(table, indexOffset);
    const size_t rowBytes = maxRowBytes(image.width());
    for (PixelRowCursor cursor(image); !cursor.atEnd(); cursor.advance()) {
        char* out = writer.reserve(rowBytes);
        writer.commit(formatPixelRow(cursor.row(), cursor.rowNumber(), lookup, out, stats));
    }
    return stats;
}

}  // namespace

PixelBlockStats writePixelBlock(IncludeWriter& writer, const TgaImage& image,
                                const ColourTable& table, uint8_t indexOffset, unsigned threads) {
    if (image.pixelCount() == 0) {
        return {};
    }
    threads = threadCountFor(image.pixelCount(), threads);
    if (threads > 1 && image.height() > 1) {
        return writeRowsInParallel(writer, image, table, indexOffset, threads);
    }
    return writeRowsInOrder(writer, image, table, indexOffset);
}

}  // namespace morvidex
