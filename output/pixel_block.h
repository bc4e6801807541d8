// The pixel block: every row in output order. Small images are formatted row by row into the
// writer's buffer; large ones by the row pipeline on several threads. Both give the same bytes.
#pragma once

#include <cstdint>

#include "image/colour_table.h"
#include "image/picture.h"
#include "output/include_writer.h"
#include "output/pixel_row_format.h"

namespace morvidex {

// Writes all rows; nothing for an image without pixels. `threads` 0 chooses from the image
// size; the bytes are the same for any count. Where no thread starts, or the threads run out
// of memory, the calling thread writes the rows that are left.
PixelBlockStats writePixelBlock(IncludeWriter& writer, const Picture& image,
                                const PixelNumbering& numbering, unsigned threads = 0);

}  // namespace morvidex
