// Reading the fixed TGA header.
#include "image/tga_header.h"

namespace morvidex {

bool readTgaHeader(std::span<const uint8_t> file, TgaHeader& header) {
    if (file.size() < kTgaHeaderSize) {
        return false;
    }
    const uint8_t* b = file.data();
    header.idLength = b[0];
    header.colourMapType = b[1];
    header.imageType = b[2];
    header.mapFirstIndex = readLittle16(b + 3);
    header.mapLength = readLittle16(b + 5);
    header.mapEntryBits = b[7];
    // bytes 8 to 11 hold the screen origin, which places the image on a display only
    header.width = readLittle16(b + 12);
    header.height = readLittle16(b + 14);
    header.pixelBits = b[16];
    header.descriptor = b[17];
    return true;
}

}  // namespace morvidex
