// Pictures as the tests know them independently of the converter: from the shared samples'
// reference decodings or straight from the bytes of a raw 24-bit file, and the bytes that an
// assembler must make of their include files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace morvidex::test {

struct Picture {
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t descriptor = 0;
    std::vector<uint32_t> rgb;  // 0xRRGGBB in output order: top row first, left to right

    // The same pixels in the order the file stores them.
    std::vector<uint32_t> storedOrder() const;
};

// The reference decoding of a sample (NAME.rgba, top row first, 4 bytes a pixel) with
// transparency applied as the converter does: with alpha bits in the descriptor, alpha 0
// (32-bit) or a clear attribute bit (raw 16-bit, read from the file since the reference
// ignores it) is black, unless every pixel is transparent.
Picture pictureFromReference(const std::string& tga, const std::string& rgba);

// A raw 24-bit true-colour file read byte by byte; none for any other kind.
std::optional<Picture> pictureFromRaw24(const std::string& tga);

// What `nasm -f bin` must make of the include file: each palette entry's three 6-bit
// values (a black entry first when the count is 0 or 255), width and height as little-endian
// words, then one byte per pixel in output order.
std::string assembledBytes(const Picture& picture, unsigned indexOffset);

}  // namespace morvidex::test
