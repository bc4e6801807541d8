// Formatting a large block of pixel data on several threads. Every planned line starts its
// own data line, so runs of lines format independently; the chunks are written in order.
#pragma once

#include <cstdint>
#include <optional>

#include "image/colour_table.h"
#include "output/include_writer.h"
#include "output/line_plan.h"
#include "output/pixel_row_format.h"

namespace morvidex {

// The lines a pipeline wrote: all of them, or the first `linesDone` when a write failed.
struct LinesWritten {
    PixelBlockStats stats;
    size_t linesDone = 0;
};

// Formats on up to `threads` workers while the calling thread writes; none when the memory
// for the workers' buffers cannot be had or no worker could start.
std::optional<LinesWritten> writeLinesInParallel(IncludeWriter& writer, const LinePlan& plan,
                                                 const PixelNumbering& numbering,
                                                 const RowFormatter& formatter, unsigned threads);

}  // namespace morvidex
