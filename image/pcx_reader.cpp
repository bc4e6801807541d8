// Reading a PCX file: its header checked, its run-length lines decoded plane by plane.
#include "image/pcx_reader.h"

#include <algorithm>

namespace morvidex {

namespace {

constexpr size_t kHeaderBytes = 128;
constexpr size_t kEndPaletteBytes = 1 + 768;  // 0Ch, then 256 colours

uint16_t little16(std::span<const uint8_t> b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

struct PcxLayout {
    uint32_t width = 0, height = 0;
    uint8_t bits = 0, planes = 0;
    uint32_t lineBytes = 0;  // each plane's, in each line
    bool runLength = true;   // encoding 1; 0 (GraphicsMagick's) stores the lines as they are

    uint64_t scanBytes() const { return uint64_t{lineBytes} * planes; }
    bool fromEndPalette() const { return bits == 8 && planes == 1; }
    bool trueColour() const { return bits == 8 && planes >= 3; }
};

ImageError readLayout(std::span<const uint8_t> file, PcxLayout& l) {
    if (file.size() < kHeaderBytes) {
        return ImageError::Truncated;
    }
    const uint16_t xMin = little16(file, 4), yMin = little16(file, 6);
    const uint16_t xMax = little16(file, 8), yMax = little16(file, 10);
    l.bits = file[3];
    l.planes = file[65];
    l.lineBytes = little16(file, 66);
    l.runLength = file[2] == 1;
    if (xMax < xMin || yMax < yMin) {
        return ImageError::InvalidPcx;
    }
    l.width = uint32_t{xMax} - xMin + 1;
    l.height = uint32_t{yMax} - yMin + 1;
    const bool indexed = (l.bits == 1 || l.bits == 2 || l.bits == 4) && l.planes >= 1 &&
                         l.planes <= 4 && l.bits * l.planes <= 4;
    if (!indexed && !l.fromEndPalette() && !l.trueColour()) {
        return ImageError::UnreadPcx;
    }
    if (l.width > UINT16_MAX || l.height > UINT16_MAX) {
        return ImageError::UnreadPcx;
    }
    if (uint64_t{l.lineBytes} * 8 < uint64_t{l.width} * l.bits) {
        return ImageError::InvalidPcx;  // a line shorter than the window
    }
    return ImageError::None;
}

// The lines, decoded: each a plane's line after another, as the run-length rule gives them
// (a byte of the top two bits set repeats the next byte that many times, less 0C0h; any other
// byte is itself), or as they are stored. Where the data ends, in `end`.
ImageError decodeLines(std::span<const uint8_t> data, const PcxLayout& l, std::vector<uint8_t>& out,
                       size_t& end) {
    const uint64_t total = l.scanBytes() * l.height;
    if (!l.runLength) {
        if (total > data.size()) {
            return ImageError::Truncated;
        }
        out.assign(data.begin(), data.begin() + static_cast<ptrdiff_t>(total));
        end = static_cast<size_t>(total);
        return ImageError::None;
    }
    // Two bytes give at most 63: lines the data cannot hold are not made.
    if (total > (uint64_t{data.size()} / 2 + 1) * 63) {
        return ImageError::Truncated;
    }
    out.resize(total);
    size_t at = 0, put = 0;
    while (put < total) {
        if (at >= data.size()) {
            return ImageError::Truncated;
        }
        const uint8_t b = data[at++];
        if ((b & 0xC0) != 0xC0) {
            out[put++] = b;
            continue;
        }
        if (at >= data.size()) {
            return ImageError::Truncated;
        }
        const size_t count = std::min<size_t>(b & 0x3F, total - put);
        std::fill_n(out.begin() + static_cast<ptrdiff_t>(put), count, data[at++]);
        put += count;
    }
    end = at;
    return ImageError::None;
}

// The palette of an indexed file: the 256 colours after the data, or the header's 16.
ImageError paletteOf(std::span<const uint8_t> file, const PcxLayout& l, size_t dataEnd,
                     std::vector<ColourKey>& entries) {
    entries.clear();
    if (l.fromEndPalette()) {
        if (file.size() < dataEnd || file.size() - dataEnd < kEndPaletteBytes) {
            return ImageError::Truncated;
        }
        const size_t at = file.size() - kEndPaletteBytes;
        if (file[at] != 0x0C) {
            return ImageError::InvalidPcx;  // no palette where it belongs
        }
        for (size_t k = 0; k < 256; ++k) {
            const uint8_t* rgb = file.data() + at + 1 + 3 * k;
            entries.push_back(ColourKey{rgb[0]} << 24 | ColourKey{rgb[1]} << 16 |
                              ColourKey{rgb[2]} << 8);
        }
        return ImageError::None;
    }
    const size_t count = size_t{1} << (l.bits * l.planes);
    for (size_t k = 0; k < count; ++k) {
        const uint8_t* rgb = file.data() + 16 + 3 * k;
        entries.push_back(ColourKey{rgb[0]} << 24 | ColourKey{rgb[1]} << 16 |
                          ColourKey{rgb[2]} << 8);
    }
    // A black-and-white file whose header gives no two colours is black and white.
    if (count == 2 && entries[0] == entries[1]) {
        entries = {0, 0xFFFFFF00};
    }
    return ImageError::None;
}

}  // namespace

bool isPcx(std::span<const uint8_t> head) {
    return head.size() >= 4 && head[0] == 0x0A &&
           (head[1] == 0 || head[1] == 2 || head[1] == 3 || head[1] == 4 || head[1] == 5) &&
           (head[2] == 0 || head[2] == 1) &&
           (head[3] == 1 || head[3] == 2 || head[3] == 4 || head[3] == 8);
}

uint64_t pcxFileBound(std::span<const uint8_t> head) {
    // The window and the line's bytes lie past the first 33; at its worst each data byte is
    // two (a repeat of one), and the palette follows.
    if (head.size() < 12) {
        return kHeaderBytes;
    }
    const uint64_t width = uint64_t{little16(head, 8)} + 1;
    const uint64_t height = uint64_t{little16(head, 10)} + 1;
    // Bytes per line are not in the head: at most 8 bits in each of 4 planes of the width,
    // padded, and 64 KiB a plane's line at most.
    const uint64_t scan = 4 * std::min<uint64_t>(width + 2, 65536);
    return kHeaderBytes + 2 * scan * height + kEndPaletteBytes;
}

ImageError readPcx(std::span<const uint8_t> file, Picture& picture, uint8_t alphaThreshold) {
    picture = Picture();
    PcxLayout l;
    if (ImageError error = readLayout(file, l); error != ImageError::None) {
        return error;
    }
    std::vector<uint8_t> lines;
    size_t end = 0;
    if (ImageError error = decodeLines(file.subspan(kHeaderBytes), l, lines, end);
        error != ImageError::None) {
        return error;
    }
    std::vector<ColourKey> palette;
    if (!l.trueColour()) {
        if (ImageError error = paletteOf(file, l, kHeaderBytes + end, palette);
            error != ImageError::None) {
            return error;
        }
    }
    const size_t w = l.width, h = l.height;
    Picture read;
    read.width = static_cast<uint16_t>(w);
    read.height = static_cast<uint16_t>(h);
    read.decoded = allocateLargeBuffer(w * h * 3 + 1);
    if (!read.decoded) {
        return ImageError::OutOfMemory;
    }
    const bool alpha = l.trueColour() && l.planes == 4;
    if (alpha) {
        read.transparent = allocateLargeBuffer(w * h, true);
        if (!read.transparent) {
            return ImageError::OutOfMemory;
        }
    }
    if (!l.trueColour()) {
        read.indices = allocateLargeBuffer(w * h + 1);
        if (!read.indices) {
            return ImageError::OutOfMemory;
        }
    }
    uint8_t* out = read.decoded.get();
    for (size_t y = 0; y < h; ++y) {
        const uint8_t* scan = lines.data() + y * l.scanBytes();
        for (size_t x = 0; x < w; ++x) {
            uint8_t* pixel = out + 3 * (y * w + x);
            if (l.trueColour()) {
                if (alpha) {
                    const uint8_t a = scan[3 * l.lineBytes + x];
                    if (a < alphaThreshold) {
                        read.transparent[y * w + x] = 1;
                        pixel[0] = pixel[1] = pixel[2] = 0;  // transparent pixels are black
                        continue;
                    }
                    read.translucentPixels += a < 255 ? 1 : 0;
                }
                pixel[0] = scan[2 * l.lineBytes + x];
                pixel[1] = scan[l.lineBytes + x];
                pixel[2] = scan[x];
                continue;
            }
            // Plane p gives bits p * bits up of the index.
            size_t index = 0;
            for (size_t p = 0; p < l.planes; ++p) {
                const size_t bit = x * l.bits;
                const uint8_t byte = scan[p * l.lineBytes + bit / 8];
                const size_t value = (byte >> (8 - l.bits - bit % 8)) & ((1u << l.bits) - 1);
                index |= value << (p * l.bits);
            }
            read.indices[y * w + x] = static_cast<uint8_t>(index);
            const ColourKey key = palette[index];
            pixel[0] = blueOf(key);
            pixel[1] = greenOf(key);
            pixel[2] = redOf(key);
        }
    }
    read.pixels = std::span<const uint8_t>(read.decoded.get(), w * h * 3);
    picture = std::move(read);
    return ImageError::None;
}

ImageError readPcxPalette(std::span<const uint8_t> file, std::vector<ColourKey>& entries,
                          uint16_t& firstIndex) {
    entries.clear();
    firstIndex = 0;
    PcxLayout l;
    ImageError error = readLayout(file, l);
    if (error == ImageError::Truncated) {
        return error;
    }
    if (error != ImageError::None || l.trueColour()) {
        return ImageError::Unsupported;
    }
    size_t end = 0;
    if (l.fromEndPalette()) {
        // The palette is the file's last bytes; the lines need not be read to find it.
        std::vector<uint8_t> lines;
        if (error = decodeLines(file.subspan(kHeaderBytes), l, lines, end);
            error != ImageError::None) {
            return error;
        }
    }
    error = paletteOf(file, l, kHeaderBytes + end, entries);
    return error == ImageError::InvalidPcx ? ImageError::Unsupported : error;
}

}  // namespace morvidex
