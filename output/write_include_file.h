// The whole include file: colour count, palette block, size line and pixel block.
#pragma once

#include <cstdint>
#include <string_view>

#include "image/colour_table.h"
#include "image/tga_image.h"
#include "output/include_writer.h"
#include "output/pixel_block.h"

namespace morvidex {

struct IncludeFileResult {
    bool written = false;  // every byte reached the sink
    PixelBlockStats pixels;
};

// Writes the file for a table already filled from the image; sorts the table first.
IncludeFileResult writeIncludeFile(IncludeWriter& writer, ColourTable& table, const TgaImage& image,
                                   uint8_t indexOffset, std::string_view baseName);

}  // namespace morvidex
