// A block of pixel data as rows of numbers: every line of its plan, numbered and formatted in
// order. Small blocks are formatted line by line into the writer's buffer; large ones by the line
// pipeline on several threads. Both give the same bytes.
#pragma once

#include <cstdint>

#include "output/blocks/line_plan.h"
#include "output/blocks/pixel_row_format.h"
#include "output/include_writer.h"
#include "palette/numbering.h"

namespace morvidex {

// Writes all lines; nothing for a plan without any. `threads` 0 chooses from the block's
// size; the bytes are the same for any count. Where no thread starts, or the threads run out
// of memory, the calling thread writes the lines that are left.
void writePixelBlock(IncludeWriter& writer, const LinePlan& plan, const Numbering& numbering,
                     const RowFormatter& formatter, unsigned threads = 0);

}  // namespace morvidex
