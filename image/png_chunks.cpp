// Walking a PNG file's chunks.
#include "image/png_chunks.h"

#include <zlib.h>

#include <cstring>
#include <new>
#include <string_view>

namespace morvidex {

namespace {

constexpr size_t kSignatureBytes = 8;

uint32_t big32(const uint8_t* bytes) {
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
           bytes[3];
}

void putBig32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift : {24, 16, 8, 0}) {
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}

struct Chunk {
    std::string_view type;
    std::span<const uint8_t> data;
    std::span<const uint8_t> whole;  // length, type, data and checksum
    uint32_t checksum;
};

uint32_t crcOf(std::span<const uint8_t> typeAndData) {
    uLong crc = crc32(0, nullptr, 0);
    // zlib takes at most 4 GiB a call; a chunk holds less than 2 GiB.
    crc = crc32(crc, typeAndData.data(), static_cast<uInt>(typeAndData.size()));
    return static_cast<uint32_t>(crc);
}

// An ancillary chunk the converter does not read: dropped from the copy.
bool isIgnored(std::string_view type) {
    return type != "tRNS" && (type[0] & 0x20) != 0;
}

}  // namespace

ImageError checkPngChunks(std::span<const uint8_t> file, std::vector<uint8_t>& kept,
                          std::vector<std::span<const uint8_t>>& imageData) {
    kept.clear();
    imageData.clear();
    std::vector<Chunk> chunks;
    size_t at = kSignatureBytes;
    bool ended = false;
    while (!ended) {
        if (file.size() < at || file.size() - at < 12) {
            return ImageError::None;  // ends before its IEND: libspng says where
        }
        const uint32_t length = big32(file.data() + at);
        if (length > 0x7FFFFFFFu || file.size() - at - 12 < length) {
            return ImageError::None;
        }
        Chunk chunk{std::string_view(reinterpret_cast<const char*>(file.data() + at + 4), 4),
                    file.subspan(at + 8, length), file.subspan(at, size_t{length} + 12),
                    big32(file.data() + at + 8 + length)};
        ended = chunk.type == "IEND";
        chunks.push_back(chunk);
        at += size_t{length} + 12;
    }

    size_t paletteEntries = 0;
    bool palette = false;
    bool transparency = false;
    bool seenImageData = false;
    bool imageDataEnded = false;
    size_t imageChunks = 0;
    bool dropped = false;
    uint8_t colourType = 0;
    std::vector<std::span<const uint8_t>> imagePieces;
    for (size_t i = 0; i < chunks.size(); ++i) {
        const Chunk& chunk = chunks[i];
        const std::string_view type = chunk.type;
        if (i == 0) {
            if (type != "IHDR" || chunk.data.size() != 13) {
                return ImageError::InvalidPng;
            }
            colourType = chunk.data[9];
            continue;
        }
        if (seenImageData && type != "IDAT") {
            imageDataEnded = true;
        }
        if (type == "PLTE") {
            if (palette || transparency || seenImageData) {
                return ImageError::InvalidPng;  // a second one, or after tRNS or the image data
            }
            if (colourType == 0 || colourType == 4) {
                return ImageError::InvalidPng;  // greyscale has no palette
            }
            palette = true;
            paletteEntries = chunk.data.size() / 3;
        } else if (type == "tRNS") {
            if (transparency || seenImageData || (colourType == 3 && !palette)) {
                return ImageError::InvalidPng;
            }
            // One grey sample, one RGB colour, or at most an alpha an entry of the palette;
            // a picture with alpha has none.
            const size_t size = chunk.data.size();
            const bool fits = colourType == 0   ? size == 2
                              : colourType == 2 ? size == 6
                              : colourType == 3 ? size <= paletteEntries
                                                : false;
            if (!fits) {
                return ImageError::InvalidPng;
            }
            transparency = true;
        } else if (type == "IDAT") {
            if (imageDataEnded) {
                return ImageError::InvalidPng;  // the image data in pieces
            }
            seenImageData = true;
            ++imageChunks;
            imagePieces.push_back(chunk.data);
        } else if (type != "IEND" && (type[0] & 0x20) != 0) {
            dropped = true;  // an ancillary chunk the converter ignores
        }
    }
    imageData = std::move(imagePieces);
    if (!dropped && imageChunks <= 1) {
        return ImageError::None;  // libspng reads the file as it is, and checks it
    }
    // A chunk dropped is checked here; libspng checks those kept, as it would have.
    for (const Chunk& chunk : chunks) {
        if (isIgnored(chunk.type) &&
            crcOf(chunk.whole.subspan(4, chunk.data.size() + 4)) != chunk.checksum) {
            return ImageError::InvalidPng;
        }
    }
    uint64_t imageBytes = 0;
    for (const Chunk& chunk : chunks) {
        imageBytes += chunk.type == "IDAT" ? chunk.data.size() : 0;
    }
    if (imageBytes > 0x7FFFFFFFu) {
        return ImageError::None;  // too much for one chunk: libspng reads it as it is
    }
    try {
        kept.reserve(file.size());
    } catch (const std::bad_alloc&) {
        return ImageError::OutOfMemory;
    }
    kept.insert(kept.end(), file.begin(), file.begin() + kSignatureBytes);
    // The one IDAT chunk's checksum is made from its pieces' own, without reading their
    // bytes: where a piece's bytes do not match its checksum, the whole's do not match this
    // one, and libspng refuses the file as it would have refused the piece.
    const uLong typeCrc = crc32(0, reinterpret_cast<const Bytef*>("IDAT"), 4);
    uLong imageCrc = typeCrc;
    bool imageBegun = false;
    size_t imageBegin = 0;  // where the one IDAT chunk's data begins in `kept`
    for (size_t i = 0; i < chunks.size(); ++i) {
        const Chunk& chunk = chunks[i];
        if (chunk.type == "IDAT") {
            if (!imageBegun) {
                imageBegun = true;
                putBig32(kept, static_cast<uint32_t>(imageBytes));
                kept.insert(kept.end(), chunk.whole.begin() + 4, chunk.whole.begin() + 8);
                imageBegin = kept.size();
            }
            kept.insert(kept.end(), chunk.data.begin(), chunk.data.end());
            const auto length = static_cast<z_off_t>(chunk.data.size());
            const uLong dataCrc = chunk.checksum ^ crc32_combine(typeCrc, 0, length);
            imageCrc = crc32_combine(imageCrc, dataCrc, length);
            if (i + 1 == chunks.size() || chunks[i + 1].type != "IDAT") {
                putBig32(kept, static_cast<uint32_t>(imageCrc));
            }
        } else if (!isIgnored(chunk.type)) {
            kept.insert(kept.end(), chunk.whole.begin(), chunk.whole.end());
        }
    }
    // The image data in one piece, the one chunk's: never longer than the file, `kept` was not
    // moved as it grew.
    if (imageBegun) {
        imageData.assign(
            1, std::span<const uint8_t>(kept.data() + imageBegin, static_cast<size_t>(imageBytes)));
    }
    return ImageError::None;
}

}  // namespace morvidex
