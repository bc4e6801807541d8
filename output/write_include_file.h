// The whole include file: colour count, palette block, size line and pixel block.
#pragma once

#include <cstdint>
#include <string_view>

#include "image/analysed_image.h"
#include "output/byte_sink.h"
#include "output/pixel_row_format.h"

namespace morvidex {

struct IncludeFileResult {
    bool written = false;  // every byte reached the sink
    PixelBlockStats pixels;
};

// Writes the include file of an analysed image into the sink.
IncludeFileResult writeIncludeFile(ByteSink& sink, const AnalysedImage& analysed,
                                   uint8_t indexOffset, std::string_view baseName);

}  // namespace morvidex
