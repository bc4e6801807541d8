// The in-memory part of a run, shared by the converter and the fuzz target: check, decode
// and analyse the loaded file, then write its include file into any sink.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "image/colour_table.h"
#include "image/tga_image.h"
#include "output/byte_sink.h"
#include "output/write_include_file.h"

namespace morvidex {

class Conversion {
  public:
    // Reads the image and collects its colours; the failure message when it is refused.
    // The loaded block must outlive the conversion.
    std::optional<std::string_view> analyse(std::span<const uint8_t> loadedBlock);

    // Writes the include file of an analysed image; may be called again with other options.
    IncludeFileResult write(ByteSink& sink, uint8_t indexOffset, std::string_view baseName);

    const TgaImage& image() const { return image_; }
    const ColourTable& table() const { return table_; }

  private:
    TgaImage image_;
    ColourTable table_;
};

}  // namespace morvidex
