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

// Numbers, formats and writes on up to `threads` workers, the calling thread one of them; the
// lines written (all of them, or the first ones written in turn until a write failed, none
// where a write at a place failed), or none when no worker could have its buffer or start.
std::optional<size_t> writeLinesInParallel(IncludeWriter& writer, const LinePlan& plan,
                                           const Numbering& numbering,
                                           const RowFormatter& formatter, unsigned threads);

}  // namespace morvidex
