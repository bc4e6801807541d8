// Choosing between the serial writer and the row pipeline.
#include "output/pixel_block.h"

#include "common/parallel_work.h"
#include "image/pixel_row_cursor.h"
#include "output/parallel_rows.h"

namespace morvidex {

namespace {

// Rows from `firstRow` on (in output order), formatted one by one into the writer's buffer.
PixelBlockStats writeRowsInOrder(IncludeWriter& writer, const Picture& image,
                                 const PixelNumbering& numbering, size_t firstRow) {
    PixelBlockStats stats;
    PixelValueLookup lookup(numbering);
    const size_t rowBytes = maxRowBytes(image.width, numbering.largest);
    const PixelRowCursor cursor(image);
    for (size_t row = firstRow; row < image.height && writer.ok(); ++row) {
        const auto r = static_cast<uint16_t>(row);
        char* out = writer.reserve(rowBytes);
        writer.commit(formatPixelRow(cursor.rowAt(r), r, lookup, out, stats));
    }
    return stats;
}

}  // namespace

PixelBlockStats writePixelBlock(IncludeWriter& writer, const Picture& image,
                                const PixelNumbering& numbering, unsigned threads) {
    if (image.pixelCount() == 0) {
        return {};
    }
    threads = threadCountFor(image.pixelCount(), threads, kMaxRowWorkers);
    PixelBlockStats stats;
    size_t rowsDone = 0;
    if (threads > 1 && image.height > 1) {
        if (const auto written = writeRowsInParallel(writer, image, numbering, threads)) {
            stats = written->stats;
            rowsDone = written->rowsDone;
        }
    }
    stats.add(writeRowsInOrder(writer, image, numbering, rowsDone));
    return stats;
}

}  // namespace morvidex
