// The 18-byte header that starts every TGA file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace morvidex {

inline constexpr size_t kTgaHeaderSize = 18;

// Image types: colour-mapped, true colour and greyscale, raw or run-length encoded.
enum TgaImageType : uint8_t {
    kTgaColourMapped = 1,
    kTgaTrueColour = 2,
    kTgaGreyscale = 3,
    kTgaRleColourMapped = 9,
    kTgaRleTrueColour = 10,
    kTgaRleGreyscale = 11,
};

struct TgaHeader {
    uint8_t idLength = 0;
    uint8_t colourMapType = 0;  // 1 when a colour map follows the ID field
    uint8_t imageType = 0;
    uint16_t mapFirstIndex = 0;
    uint16_t mapLength = 0;
    uint8_t mapEntryBits = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t pixelBits = 0;
    uint8_t descriptor = 0;  // bits 0-3 alpha bits, bit 4 right-to-left, bit 5 top-down

    bool hasColourMap() const { return colourMapType == 1; }
    bool isRunLengthEncoded() const { return imageType >= kTgaRleColourMapped; }
    // The kind without its compression: colour-mapped, true colour or greyscale.
    uint8_t baseType() const {
        return isRunLengthEncoded() ? static_cast<uint8_t>(imageType - 8) : imageType;
    }
    size_t bytesPerPixel() const { return bytesFor(pixelBits); }
    size_t bytesPerMapEntry() const { return bytesFor(mapEntryBits); }
    size_t colourMapBytes() const { return hasColourMap() ? mapLength * bytesPerMapEntry() : 0; }
    bool storedBottomUp() const { return (descriptor & 0x20) == 0; }
    bool storedRightToLeft() const { return (descriptor & 0x10) != 0; }
    uint8_t alphaBits() const { return descriptor & 0x0F; }

  private:
    static size_t bytesFor(uint8_t bits) { return (bits + 7u) / 8u; }
};

// A 16-bit little-endian value, as every TGA field and 15/16-bit value is stored.
inline uint16_t readLittle16(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

// Reads the header's fields (little-endian); false when the data is shorter than a header.
bool readTgaHeader(std::span<const uint8_t> file, TgaHeader& header);

}  // namespace morvidex
