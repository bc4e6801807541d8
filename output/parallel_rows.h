// Formatting the pixel block of a large image on several threads. Every row starts its own
// data line, so runs of rows format independently; the chunks are written in row order.
#pragma once

#include <cstdint>

#include "image/colour_table.h"
#include "image/tga_image.h"
#include "output/include_writer.h"
#include "output/pixel_row_format.h"

namespace morvidex {

PixelBlockStats writeRowsInParallel(IncludeWriter& writer, const TgaImage& image,
                                    const ColourTable& table, uint8_t indexOffset,
                                    unsigned threads);

}  // namespace morvidex
