// An image read and analysed: its pixels and its finished colour table, sorted as the palette
// lists it. Output only reads it.
#pragma once

#include <cstdint>
#include <span>

#include "image/colour_table.h"
#include "image/image_error.h"
#include "image/picture.h"

namespace morvidex {

// How an image is read and its colours collected.
struct AnalysisRules {
    unsigned threads = 0;          // 0 chooses from the image size
    ColourKey transparentKey = 0;  // pixels of this colour are left out of the table, as black is
    uint8_t alphaThreshold = kDefaultAlphaThreshold;  // an alpha below it is transparent
    bool blackIsColour = false;  // opaque black is a colour of the table like the others
    bool keepIndices = false;    // an indexed picture's own numbers kept (--indexed)
    // An indexed picture may be held as its indices alone, numbered through its palette: for
    // runs that only number its colours.
    bool indicesOnly = false;
};

class AnalysedImage {
  public:
    // Reads the image, collects its colours and sorts them. The loaded block must outlive the
    // analysis. On failure the image is left empty.
    ImageError analyse(std::span<const uint8_t> loadedBlock, const AnalysisRules& rules = {});

    // Takes another picture in place of the one read (the same picture in other colours, say)
    // and collects its colours anew.
    ImageError reanalyse(Picture picture, const AnalysisRules& rules);

    const Picture& picture() const { return picture_; }
    // Hands the picture over (to be changed and analysed anew); the image is then empty.
    Picture takePicture() {
        table_ = ColourTable();
        return std::move(picture_);
    }
    const ColourTable& table() const { return table_; }

  private:
    ImageError collect(const AnalysisRules& rules);

    Picture picture_;
    ColourTable table_;
};

}  // namespace morvidex
