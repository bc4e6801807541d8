// Bounds from the headers of the formats read.
#include "image/stream_bound.h"

#include "image/input_format.h"
#include "image/tga_header.h"

namespace morvidex {

namespace {

uint32_t big32(const uint8_t* bytes) {
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
           bytes[3];
}

// Deflate stores a block it cannot shrink with a few bytes of its own: twice the raw rows
// holds any such stream, and 16 MiB the other chunks a file may carry.
}  // namespace

uint64_t pngFileBound(std::span<const uint8_t> head) {
    if (head.size() < kStreamHeadBytes) {
        return kStreamHeadBytes;
    }
    const uint64_t width = big32(head.data() + 16);
    const uint64_t height = big32(head.data() + 20);
    const uint64_t bitDepth = head[24];
    const uint64_t channels = head[25] == 2 ? 3 : head[25] == 4 ? 2 : head[25] == 6 ? 4 : 1;
    const uint64_t rowBytes = (width * channels * bitDepth + 7) / 8 + 1;
    const uint64_t raw = height * rowBytes + 7 * height;  // interlaced passes' filter bytes
    return 2 * raw + (uint64_t{16} << 20);
}

uint64_t tgaFileBound(std::span<const uint8_t> head) {
    TgaHeader header;
    if (!readTgaHeader(head, header)) {
        return kTgaHeaderSize;
    }
    const uint64_t pixels = uint64_t{header.width} * header.height;
    const uint64_t bytesPerPixel = header.bytesPerPixel();
    if (header.imageType == 0 || bytesPerPixel == 0 || pixels == 0) {
        return kTgaHeaderSize + header.idLength + header.colourMapBytes();
    }
    // Run-length data at its worst: each pixel a packet of its own.
    const uint64_t pixelBytes =
        header.isRunLengthEncoded() ? pixels * (1 + bytesPerPixel) : pixels * bytesPerPixel;
    return kTgaHeaderSize + header.idLength + header.colourMapBytes() + pixelBytes;
}

uint64_t imageFileBound(std::span<const uint8_t> head) {
    return inputFormatOf(head).bound(head);
}

}  // namespace morvidex
