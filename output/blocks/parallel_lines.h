// Formatting a large block of pixel data on several threads. Every planned line starts its
// own data line, so runs of lines format independently; the chunks are written in order.
#pragma once

#include <cstdint>
#include <optional>

#include "output/blocks/line_plan.h"
#include "output/blocks/pixel_row_format.h"
#include "output/include_writer.h"
#include "palette/numbering.h"

namespace morvidex {

// Numbers and formats on up to `threads` workers while the calling thread writes; the lines
// written (all of them, or the first ones until a write failed), or none when the memory for
// the workers' buffers cannot be had or no worker could start.
std::optional<size_t> writeLinesInParallel(IncludeWriter& writer, const LinePlan& plan,
                                           const Numbering& numbering,
                                           const RowFormatter& formatter, unsigned threads);

}  // namespace morvidex
