// Inflating a zlib stream only to see that it ends where it should.
#include "image/zlib_stream.h"

#include <zlib.h>

#include <algorithm>

namespace morvidex {

ImageError checkZlibStream(const std::vector<std::span<const uint8_t>>& pieces) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return ImageError::OutOfMemory;
    }
    // What inflate makes goes here and is overwritten: only the end of the stream matters.
    static constexpr size_t kScratchBytes = 32768;
    Bytef scratch[kScratchBytes];
    int result = Z_OK;
    for (const std::span<const uint8_t> piece : pieces) {
        size_t left = piece.size();
        const uint8_t* next = piece.data();
        while (left > 0 && result == Z_OK) {
            const auto taken = static_cast<uInt>(std::min<size_t>(left, 1u << 30));
            stream.next_in = const_cast<Bytef*>(next);
            stream.avail_in = taken;
            do {
                stream.next_out = scratch;
                stream.avail_out = kScratchBytes;
                result = inflate(&stream, Z_NO_FLUSH);
                // Output still held back once the input is used up comes with more room.
            } while (result == Z_OK && (stream.avail_in > 0 || stream.avail_out == 0));
            if (result == Z_BUF_ERROR) {
                result = Z_OK;  // no progress: the piece is used up
            }
            const size_t used = taken - stream.avail_in;
            next += used;
            left = result == Z_OK ? left - used : 0;
        }
        if (result != Z_OK) {
            break;
        }
    }
    inflateEnd(&stream);
    if (result == Z_MEM_ERROR) {
        return ImageError::OutOfMemory;
    }
    // Bytes after the stream's end are left alone, as PNG readers leave them.
    return result == Z_STREAM_END ? ImageError::None : ImageError::InvalidPng;
}

}  // namespace morvidex
