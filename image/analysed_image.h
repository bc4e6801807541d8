// An image read and analysed: its pixels and its finished colour table, sorted as the palette
// lists it. Output only reads it.
#pragma once

#include <cstdint>
#include <span>

#include "image/colour_table.h"
#include "image/image_error.h"
#include "image/picture.h"

namespace morvidex {

class AnalysedImage {
  public:
    // Reads the image, collects its colours and sorts them. The loaded block must outlive the
    // analysis. On failure the image is left empty. `threads` 0 chooses from the image size.
    // Pixels of the colour `transparentKey` are left out of the table, as black is.
    ImageError analyse(std::span<const uint8_t> loadedBlock, unsigned threads = 0,
                       ColourKey transparentKey = 0);

    const Picture& picture() const { return picture_; }
    const ColourTable& table() const { return table_; }

  private:
    Picture picture_;
    ColourTable table_;
};

}  // namespace morvidex
