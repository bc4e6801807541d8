// Reading the image and building its sorted colour table.
#include "image/analysed_image.h"

#include <utility>

#include "image/png_decoder.h"

namespace morvidex {

ImageError AnalysedImage::analyse(std::span<const uint8_t> loadedBlock, unsigned threads,
                                  ColourKey transparentKey) {
    table_ = ColourTable();
    if (isPng(loadedBlock)) {
        DecodedPicture picture;
        if (ImageError error = decodePng(loadedBlock, picture); error != ImageError::None) {
            image_ = TgaImage();
            return error;
        }
        image_.adopt(picture.width, picture.height, std::move(picture.pixels),
                     std::move(picture.transparent));
    } else if (ImageError error = image_.read(loadedBlock, threads); error != ImageError::None) {
        return error;
    }
    if (!table_.collectColours(image_, threads, transparentKey)) {
        image_ = TgaImage();
        return ImageError::OutOfMemory;
    }
    table_.sortColours();
    return ImageError::None;
}

}  // namespace morvidex
