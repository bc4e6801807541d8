// A TGA image as width, height, row order and its pixels as 3-byte blue-green-red values in
// stored order: a view into the loaded file for uncompressed 24-bit images, decoded once for
// every other kind. A picture decoded from another format (PNG) is adopted in the same layout.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "common/large_buffer.h"
#include "image/colour_key.h"
#include "image/image_error.h"
#include "image/tga_header.h"

namespace morvidex {

// The colour map of a colour-mapped TGA file, its entries' colours in map order: a palette an
// artist made. Unsupported for a file without one, Truncated where the map is cut short.
ImageError readTgaColourMap(std::span<const uint8_t> file, std::vector<ColourKey>& entries);

class TgaImage {
  public:
    TgaImage() = default;
    TgaImage(const TgaImage&) = delete;
    TgaImage& operator=(const TgaImage&) = delete;
    TgaImage(TgaImage&&) = default;
    TgaImage& operator=(TgaImage&&) = default;

    // Checks the header against the file and sets up the pixels. The block must outlive the
    // image when it is read in place. On failure the image is left empty. `threads` 0 lets
    // large images decode on as many threads as suit them.
    ImageError read(std::span<const uint8_t> loadedBlock, unsigned threads = 0);

    // Takes decoded pixels, stored top row first, and their transparency flags (or none).
    void adopt(uint16_t width, uint16_t height, LargeBuffer pixels, LargeBuffer transparent);

    uint16_t width() const { return header_.width; }
    uint16_t height() const { return header_.height; }
    uint8_t descriptor() const { return header_.descriptor; }
    uint64_t pixelCount() const { return uint64_t{header_.width} * header_.height; }
    uint64_t pixelBytes() const { return pixelCount() * 3; }
    bool bottomUp() const { return header_.storedBottomUp(); }
    bool rightToLeft() const { return header_.storedRightToLeft(); }

    // All pixels in stored order, 3 bytes each: blue, green, red. Transparent pixels are black.
    std::span<const uint8_t> pixels() const { return pixels_; }

    // One flag a pixel in stored order, 1 where the pixel is transparent; null when none is.
    const uint8_t* transparency() const { return transparent_.get(); }

  private:
    TgaHeader header_;
    std::span<const uint8_t> pixels_;
    LargeBuffer decoded_;
    LargeBuffer transparent_;
};

}  // namespace morvidex
