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

struct IncludeOptions {
    uint8_t indexOffset = 1;  // added to every palette position
    std::string_view label;   // the stem of both labels
    bool equates = false;     // LABEL_width, _height, _colours and _first as equ lines
};

// Writes the include file of an analysed image into the sink.
IncludeFileResult writeIncludeFile(ByteSink& sink, const AnalysedImage& analysed,
                                   const IncludeOptions& options);

}  // namespace morvidex
