// The 18-byte header that starts every TGA file.
#pragma once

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
    bool storedBottomUp() const { return (descriptor & 0x20) == 0; }
    bool storedRightToLeft() const { return (descriptor & 0x10) != 0; }
    uint8_t alphaBits() const { return descriptor & 0x0F; }
};

// Reads the header's fields (little-endian); false when the data is shorter than a header.
bool readTgaHeader(std::span<const uint8_t> file, TgaHeader& header);

}  // namespace morvidex
