// The table of input formats: PNG, BMP, GIF, PCX and IFF (LBM) by their signatures, then TGA,
// which has none.
#include "image/input_format.h"

#include "image/bmp_reader.h"
#include "image/gif_reader.h"
#include "image/lbm_reader.h"
#include "image/pcx_reader.h"
#include "image/png_decoder.h"
#include "image/stream_bound.h"
#include "image/tga_reader.h"

namespace morvidex {

namespace {

ImageError readPngPicture(std::span<const uint8_t> file, Picture& picture,
                          const PictureReading& reading) {
    return decodePng(file, picture, reading.alphaThreshold, reading.keepIndices,
                     reading.indicesOnly);
}

ImageError readPngEntries(std::span<const uint8_t> file, std::vector<ColourKey>& entries,
                          uint16_t& firstIndex) {
    firstIndex = 0;
    return readPngPalette(file, entries);
}

ImageError readBmpPicture(std::span<const uint8_t> file, Picture& picture,
                          const PictureReading& reading) {
    return readBmp(file, picture, reading.alphaThreshold);
}

ImageError readGifPicture(std::span<const uint8_t> file, Picture& picture, const PictureReading&) {
    return readGif(file, picture);
}

ImageError readPcxPicture(std::span<const uint8_t> file, Picture& picture,
                          const PictureReading& reading) {
    return readPcx(file, picture, reading.alphaThreshold);
}

ImageError readLbmPicture(std::span<const uint8_t> file, Picture& picture, const PictureReading&) {
    return readLbm(file, picture);
}

ImageError readTgaPicture(std::span<const uint8_t> file, Picture& picture,
                          const PictureReading& reading) {
    return readTga(file, picture, reading.threads, reading.alphaThreshold, reading.keepIndices);
}

constexpr InputFormat kInputFormats[] = {
    {"PNG", isPng, "", pngFileBound, readPngPicture, readPngEntries,
     "it is not an indexed PNG with a palette", "it is not an indexed PNG with a palette"},
    {"BMP", isBmp, "", bmpFileBound, readBmpPicture, readBmpColourTable,
     "it is not a BMP with a colour table", "the BMP file ends inside its colour table"},
    {"GIF", isGif, "", gifFileBound, readGifPicture, readGifPalette,
     "it is not a GIF with a colour table", "the GIF file ends inside its colour table"},
    {"PCX", isPcx, "", pcxFileBound, readPcxPicture, readPcxPalette,
     "it is not a PCX of 8 bits or fewer a pixel", "the PCX file ends inside its palette"},
    {"LBM", isLbm, "", lbmFileBound, readLbmPicture, readLbmPalette,
     "it is not an IFF picture with a CMAP", "the IFF file ends inside its FORM"},
    {"TGA", nullptr, ".tga", tgaFileBound, readTgaPicture, readTgaColourMap,
     "it is not a colour-mapped TGA image", "the TGA file ends inside its colour map"},
};

}  // namespace

std::span<const InputFormat> inputFormats() {
    return kInputFormats;
}

const InputFormat* sniffedInputFormat(std::span<const uint8_t> head) {
    for (const InputFormat& format : kInputFormats) {
        if (format.sniff != nullptr && format.sniff(head)) {
            return &format;
        }
    }
    return nullptr;
}

const InputFormat& inputFormatOf(std::span<const uint8_t> head) {
    if (const InputFormat* sniffed = sniffedInputFormat(head)) {
        return *sniffed;
    }
    for (const InputFormat& format : kInputFormats) {
        if (format.sniff == nullptr) {
            return format;
        }
    }
    return kInputFormats[0];
}

}  // namespace morvidex
