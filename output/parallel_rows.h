// Formatting the pixel block of a large image on several threads. Every row starts its own
// data line, so runs of rows format independently; the chunks are written in row order.
#pragma once

#include <cstdint>
#include <optional>

#include "image/colour_table.h"
#include "image/picture.h"
#include "output/include_writer.h"
#include "output/pixel_row_format.h"

namespace morvidex {

// The rows a pipeline wrote: all of them, or the first `rowsDone` when a write failed.
struct RowsWritten {
    PixelBlockStats stats;
    size_t rowsDone = 0;
};

// Formats on up to `threads` workers while the calling thread writes; none when the memory
// for the workers' buffers cannot be had or no worker could start.
std::optional<RowsWritten> writeRowsInParallel(IncludeWriter& writer, const Picture& image,
                                               const PixelNumbering& numbering, unsigned threads);

}  // namespace morvidex
