// Reading the image and building its sorted colour table.
#include "image/analysed_image.h"

#include <utility>

#include "image/input_format.h"

namespace morvidex {

ImageError AnalysedImage::analyse(std::span<const uint8_t> loadedBlock,
                                  const AnalysisRules& rules) {
    table_ = ColourTable();
    const ImageError error =
        inputFormatOf(loadedBlock)
            .read(loadedBlock, picture_,
                  {rules.threads, rules.alphaThreshold, rules.keepIndices, rules.indicesOnly});
    if (error != ImageError::None) {
        return error;
    }
    return collect(rules);
}

ImageError AnalysedImage::reanalyse(Picture picture, const AnalysisRules& rules) {
    picture_ = std::move(picture);
    return collect(rules);
}

ImageError AnalysedImage::collect(const AnalysisRules& rules) {
    table_ = ColourTable();
    if (!table_.collectColours(picture_, rules.threads, rules.transparentKey,
                               rules.blackIsColour)) {
        picture_ = Picture();
        return ImageError::OutOfMemory;
    }
    table_.sortColours();
    return ImageError::None;
}

}  // namespace morvidex
