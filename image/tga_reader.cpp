// Checking a TGA file's header against its contents and setting up its pixels.
#include "image/tga_reader.h"

#include <new>

#include "image/tga_decoder.h"
#include "image/tga_header.h"

namespace morvidex {

namespace {

// One list serves for both pixels and colour map entries: isSupported holds each to it, so a depth
// added here is accepted in both places and has to be decoded in both.
bool isTrueColourDepth(uint8_t bits) {
    return bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

// The kinds read: colour-mapped with 8- or 16-bit indices, true colour at 15, 16, 24 or 32
// bits and greyscale at 8 bits or 16 (grey, then alpha), each raw or run-length encoded, with
// any map in 15- to 32-bit entries.
bool isSupported(const TgaHeader& h) {
    // The map is judged whatever the image type, since a true-colour or greyscale file may carry
    // one too and readTga has to know its size in bytes to step over it.
    if (h.colourMapType > 1 || (h.hasColourMap() && !isTrueColourDepth(h.mapEntryBits))) {
        return false;
    }
    switch (h.imageType) {
        case kTgaColourMapped:
        case kTgaRleColourMapped:
            // Here the pixel depth is the width of an index, and a map of no entries would leave
            // the indices nothing to refer to.
            return h.hasColourMap() && h.mapLength > 0 && (h.pixelBits == 8 || h.pixelBits == 16);
        case kTgaTrueColour:
        case kTgaRleTrueColour:
            return isTrueColourDepth(h.pixelBits);
        case kTgaGreyscale:
        case kTgaRleGreyscale:
            return h.pixelBits == 8 || h.pixelBits == 16;
        default:
            return false;
    }
}

// A colour-mapped image's entry numbers (each value less the map's first index), a byte a
// pixel in stored order, from raw values or run-length packets; null where the data does not
// hold them all (the colours' decoder has refused it by then).
LargeBuffer decodeIndices(const TgaHeader& header, std::span<const uint8_t> data, uint64_t pixels) {
    // The extra byte keeps the size asked for above zero when there are no pixels.
    LargeBuffer indices = allocateLargeBuffer(pixels + 1);
    if (!indices) {
        return indices;
    }
    const size_t bytes = header.bytesPerPixel();
    auto valueAt = [&](size_t at) {
        // A two-byte value has its low byte first: 0x05 0x01 is 261, which with a first index of
        // 256 becomes entry 5.
        const unsigned value = bytes == 1 ? data[at] : unsigned(data[at] | data[at + 1] << 8);
        return static_cast<uint8_t>(value - header.mapFirstIndex);
    };
    size_t at = 0;
    for (uint64_t put = 0; put < pixels;) {
        // Raw data goes through the same loop as packets of one value each, without a packet byte
        // in front.
        size_t count = 1;
        bool run = false;
        if (header.isRunLengthEncoded()) {
            if (at >= data.size()) {
                return nullptr;
            }
            // The top bit marks a run and the other seven hold the count less one: 0x83 is one
            // value repeated 4 times, 0x03 is 4 values in a row.
            run = (data[at] & 0x80) != 0;
            count = (data[at] & 0x7F) + 1u;
            ++at;
        }
        // A packet that reaches past the last pixel is cut off there, which keeps the writes
        // inside the buffer.
        for (size_t k = 0; k < count && put < pixels; ++k) {
            // `at` never passes the end of the data, so the subtraction cannot wrap.
            if (data.size() - at < bytes) {
                return nullptr;
            }
            indices[put++] = valueAt(at);
            // A run reads the same value for each of its pixels and steps over it after the last;
            // other values are stepped over one by one.
            if (!run || k + 1 == count) {
                at += bytes;
            }
        }
    }
    return indices;
}

}  // namespace

ImageError readTgaColourMap(std::span<const uint8_t> file, std::vector<ColourKey>& entries,
                            uint16_t& firstIndex) {
    entries.clear();
    firstIndex = 0;
    TgaHeader header;
    // Having a map is not enough: a true-colour file that carries one is refused as well.
    if (!readTgaHeader(file, header) || !isSupported(header) || !header.hasColourMap() ||
        header.baseType() != kTgaColourMapped) {
        return ImageError::Unsupported;
    }
    const size_t mapAt = kTgaHeaderSize + header.idLength;
    // The first test keeps the subtraction in the second from wrapping.
    if (file.size() < mapAt || file.size() - mapAt < header.colourMapBytes()) {
        return ImageError::Truncated;
    }
    entries = colourMapKeys(header, file.subspan(mapAt, header.colourMapBytes()));
    firstIndex = header.mapFirstIndex;
    return ImageError::None;
}

ImageError readTga(std::span<const uint8_t> file, Picture& picture, unsigned threads,
                   uint8_t alphaThreshold, bool keepIndices) {
    // Emptied before any check, so each early return leaves an empty picture; the result is built
    // in `read` and moved in only once it is complete.
    picture = Picture();
    TgaHeader header;
    if (!readTgaHeader(file, header) || !isSupported(header)) {
        return ImageError::Unsupported;
    }
    std::span<const uint8_t> rest = file.subspan(kTgaHeaderSize);
    // The identification field and then the map lie between header and pixels. Each length is
    // checked before the span is cut, because subspan past the end is undefined.
    if (rest.size() < header.idLength) {
        return ImageError::Truncated;
    }
    rest = rest.subspan(header.idLength);
    std::span<const uint8_t> colourMap;
    if (header.hasColourMap()) {
        const size_t mapBytes = header.colourMapBytes();
        if (rest.size() < mapBytes) {
            return ImageError::Truncated;
        }
        colourMap = rest.first(mapBytes);
        rest = rest.subspan(mapBytes);
    }

    const uint64_t pixelCount = uint64_t{header.width} * header.height;
    const uint64_t bytesPerValue = header.bytesPerPixel();
    // Both tests come before the allocation, so a small file cannot ask for a huge buffer. A
    // 256x256 image with 8-bit values needs at least 512 packets of 2 bytes, so under 1024 bytes
    // it is refused.
    if (header.isRunLengthEncoded()) {
        // A packet of 1 + bytesPerValue bytes yields at most 128 pixels.
        if (pixelCount > rest.size() / (1 + bytesPerValue) * 128) {
            return ImageError::Truncated;
        }
    } else if (pixelCount > rest.size() / bytesPerValue) {
        return ImageError::Truncated;
    }

    Picture read;
    read.width = header.width;
    read.height = header.height;
    read.bottomUp = header.storedBottomUp();
    read.rightToLeft = header.storedRightToLeft();
    // These bytes already have the layout of Picture's pixels, so the span points into the file
    // and nothing is allocated.
    if (header.imageType == kTgaTrueColour && header.pixelBits == 24) {
        read.pixels = rest.first(pixelCount * 3);
        picture = std::move(read);
        return ImageError::None;
    }
    read.decoded = allocateLargeBuffer(pixelCount * 3 + 1);
    if (!read.decoded) {
        return ImageError::OutOfMemory;
    }
    if (ImageError error =
            decodeTgaPixels(header, colourMap, rest, read.decoded.get(), read.transparent,
                            read.translucentPixels, threads, alphaThreshold);
        error != ImageError::None) {
        return error;
    }
    // The span points into the buffer that `decoded` owns, so the two have to stay together in one
    // Picture.
    read.pixels = std::span<const uint8_t>(read.decoded.get(), pixelCount * 3);
    // decodeTgaPixels has been through the same data by now and refused it if short, which is why
    // a null result is reported as lack of memory.
    if (keepIndices && header.baseType() == kTgaColourMapped) {
        read.indices = decodeIndices(header, rest, pixelCount);
        if (!read.indices) {
            return ImageError::OutOfMemory;
        }
    }
    picture = std::move(read);
    return ImageError::None;
}

}  // namespace morvidex
