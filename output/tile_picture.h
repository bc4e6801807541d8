// A tile set as a PNG a designer opens: each pixel the colour the VGA shows for its palette
// number (the DAC's 6-bit values made 8-bit), transparent pixels see-through.
#pragma once

#include <optional>

#include "common/outcome.h"
#include "image/analysed_image.h"
#include "output/byte_sink.h"
#include "output/write_include_file.h"

namespace morvidex {

// Writes the picture (the tile set drawn as a sheet) as an RGBA PNG, numbered as the include
// numbers it; the failure where the encoder or the sink fails.
std::optional<Failure> writeTilePicture(ByteSink& sink, const AnalysedImage& sheet,
                                        const IncludeOptions& options);

}  // namespace morvidex
