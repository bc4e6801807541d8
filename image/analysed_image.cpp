// Reading the image and building its sorted colour table.
#include "image/analysed_image.h"

#include <utility>

#include "image/png_decoder.h"
#include "image/tga_reader.h"

namespace morvidex {

ImageError AnalysedImage::analyse(std::span<const uint8_t> loadedBlock, unsigned threads,
                                  ColourKey transparentKey) {
    table_ = ColourTable();
    const ImageError error = isPng(loadedBlock) ? decodePng(loadedBlock, picture_)
                                                : readTga(loadedBlock, picture_, threads);
    if (error != ImageError::None) {
        return error;
    }
    if (!table_.collectColours(picture_, threads, transparentKey)) {
        picture_ = Picture();
        return ImageError::OutOfMemory;
    }
    table_.sortColours();
    return ImageError::None;
}

}  // namespace morvidex
