// Reading a BMP file: its headers checked against the bytes, then its rows decoded.
#include "image/bmp_reader.h"

#include <algorithm>
#include <array>
#include <bit>

namespace morvidex {

namespace {

constexpr size_t kFileHeaderBytes = 14;
constexpr size_t kCoreHeaderBytes = 12;
constexpr size_t kInfoHeaderBytes = 40;

enum Compression : uint32_t {
    kRgb = 0,
    kRle8 = 1,
    kRle4 = 2,
    kBitFields = 3,
    kJpeg = 4,
    kPng = 5,
    kAlphaBitFields = 6,
};

uint16_t little16(std::span<const uint8_t> b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
uint32_t little32(std::span<const uint8_t> b, size_t at) {
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
           uint32_t{b[at + 3]} << 24;
}

// What the headers say.
struct BmpLayout {
    uint32_t dataAt = 0;
    uint32_t width = 0, height = 0;
    bool topDown = false;
    uint16_t bits = 0;
    uint32_t compression = kRgb;
    std::array<uint32_t, 4> masks{};  // red, green, blue, alpha
    size_t tableAt = 0, tableEntries = 0, entryBytes = 4;

    uint64_t stride() const { return (uint64_t{width} * bits + 31) / 32 * 4; }
};

bool knownHeaderSize(uint32_t size) {
    return size == kCoreHeaderBytes || size == kInfoHeaderBytes || size == 52 || size == 56 ||
           size == 108 || size == 124;
}

// A mask is read where it is one run of bits, apart from the others.
bool masksAreRuns(const std::array<uint32_t, 4>& masks) {
    uint32_t seen = 0;
    for (const uint32_t mask : masks) {
        if (mask == 0) {
            continue;
        }
        const uint32_t shifted = mask >> std::countr_zero(mask);
        if ((shifted & (shifted + 1)) != 0 || (seen & mask) != 0) {
            return false;
        }
        seen |= mask;
    }
    return true;
}

// `withRows`: the rows must be there too (not for the colour table alone).
ImageError readLayout(std::span<const uint8_t> file, BmpLayout& l, bool withRows = true) {
    if (file.size() < kFileHeaderBytes + 4) {
        return ImageError::Truncated;
    }
    l.dataAt = little32(file, 10);
    const uint32_t headerSize = little32(file, kFileHeaderBytes);
    if (!knownHeaderSize(headerSize)) {
        return ImageError::UnreadBmp;
    }
    if (file.size() < kFileHeaderBytes + headerSize) {
        return ImageError::Truncated;
    }
    const size_t h = kFileHeaderBytes;
    uint16_t planes = 0;
    uint32_t coloursUsed = 0;
    if (headerSize == kCoreHeaderBytes) {
        l.width = little16(file, h + 4);
        l.height = little16(file, h + 6);
        planes = little16(file, h + 8);
        l.bits = little16(file, h + 10);
        l.entryBytes = 3;
        if (l.bits != 1 && l.bits != 4 && l.bits != 8 && l.bits != 24) {
            return ImageError::UnreadBmp;
        }
    } else {
        const auto width = static_cast<int32_t>(little32(file, h + 4));
        const auto height = static_cast<int32_t>(little32(file, h + 8));
        planes = little16(file, h + 12);
        l.bits = little16(file, h + 14);
        l.compression = little32(file, h + 16);
        coloursUsed = little32(file, h + 32);
        if (width <= 0 || height == 0 || height == INT32_MIN) {
            return ImageError::InvalidBmp;
        }
        l.width = static_cast<uint32_t>(width);
        l.topDown = height < 0;
        l.height = static_cast<uint32_t>(height < 0 ? -height : height);
    }
    if (l.compression == kJpeg) {
        return ImageError::BmpWithJpeg;
    }
    if (l.compression == kPng) {
        return ImageError::BmpWithPng;
    }
    if (planes != 1 || l.width == 0 || l.height == 0) {
        return ImageError::InvalidBmp;
    }
    const bool masked = l.compression == kBitFields || l.compression == kAlphaBitFields;
    const bool kindRead =
        (l.compression == kRgb && (l.bits == 1 || l.bits == 4 || l.bits == 8 || l.bits == 16 ||
                                   l.bits == 24 || l.bits == 32)) ||
        (l.compression == kRle8 && l.bits == 8) || (l.compression == kRle4 && l.bits == 4) ||
        (masked && (l.bits == 16 || l.bits == 32));
    if (!kindRead || l.width > UINT16_MAX || l.height > UINT16_MAX) {
        return ImageError::UnreadBmp;
    }
    if ((l.compression == kRle8 || l.compression == kRle4) && l.topDown) {
        return ImageError::InvalidBmp;  // run-length rows are bottom-up
    }
    size_t after = h + headerSize;
    if (masked) {
        // In the header from V2 on; after an INFO header, three masks (four with alpha).
        size_t masksAt = h + kInfoHeaderBytes;
        const size_t count = l.compression == kAlphaBitFields ? 4 : 3;
        if (headerSize == kInfoHeaderBytes) {
            after += 4 * count;
            if (file.size() < after) {
                return ImageError::Truncated;
            }
        }
        const size_t inHeader = headerSize == kInfoHeaderBytes ? count : headerSize >= 56 ? 4 : 3;
        for (size_t k = 0; k < inHeader; ++k) {
            l.masks[k] = little32(file, masksAt + 4 * k);
        }
        if (!masksAreRuns(l.masks) ||
            (l.bits == 16 && ((l.masks[0] | l.masks[1] | l.masks[2] | l.masks[3]) >> 16) != 0)) {
            return ImageError::UnreadBmp;
        }
    } else if (l.bits == 16) {
        l.masks = {0x7C00, 0x03E0, 0x001F, 0};
    } else if (l.bits == 32) {
        l.masks = {0xFF0000, 0xFF00, 0xFF, 0};
    }
    if (l.bits <= 8) {
        const size_t most = size_t{1} << l.bits;
        l.tableEntries = coloursUsed == 0 ? most : coloursUsed;
        if (coloursUsed > 256) {
            return ImageError::InvalidBmp;
        }
        l.tableAt = after;
        if (file.size() < l.tableAt || (file.size() - l.tableAt) / l.entryBytes < l.tableEntries) {
            return ImageError::Truncated;
        }
        after += l.tableEntries * l.entryBytes;
    }
    if (l.dataAt < after) {
        return ImageError::InvalidBmp;  // the rows would overlap the headers or the table
    }
    if (!withRows) {
        return ImageError::None;
    }
    if (l.dataAt > file.size()) {
        return ImageError::Truncated;
    }
    if ((l.compression == kRgb || masked) &&
        file.size() - l.dataAt < l.stride() * uint64_t{l.height}) {
        return ImageError::Truncated;
    }
    return ImageError::None;
}

// A field of a pixel's value under its mask, made 8 bits.
struct Field {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t top = 0;  // the field's largest value

    explicit Field(uint32_t m) : mask(m) {
        if (m != 0) {
            shift = std::countr_zero(m);
            top = m >> shift;
        }
    }
    uint8_t of(uint32_t value) const {
        if (top == 0) {
            return 0;
        }
        const uint64_t v = (value & mask) >> shift;
        return static_cast<uint8_t>((v * 255 + top / 2) / top);
    }
};

// Run-length rows into palette indices, bottom row first. Pixels past a row's end are
// dropped (some writers encode the padding of raw rows as pixels); one above the last row is
// refused.
ImageError decodeRunLength(std::span<const uint8_t> data, const BmpLayout& l,
                           std::vector<uint8_t>& indices) {
    const size_t w = l.width, h = l.height;
    // A run of two bytes covers at most 255 pixels: a picture the data cannot cover so (with
    // a row's worth more) is not made, however many its deltas and early ends would skip.
    if (uint64_t{w} * h > uint64_t{data.size()} * 255 + w) {
        return ImageError::Truncated;
    }
    indices.assign(w * h, 0);
    const bool four = l.compression == kRle4;
    size_t x = 0, y = 0, at = 0;
    for (;;) {
        if (data.size() - at < 2) {
            return ImageError::Truncated;
        }
        const size_t count = data[at], value = data[at + 1];
        at += 2;
        if (count > 0) {
            if (y >= h) {
                return ImageError::InvalidBmp;
            }
            for (size_t k = 0; k < count && x + k < w; ++k) {
                indices[y * w + x + k] =
                    static_cast<uint8_t>(four ? ((k % 2 == 0) ? value >> 4 : value & 15) : value);
            }
            x += count;
        } else if (value == 0) {  // the end of a line
            x = 0;
            ++y;
        } else if (value == 1) {  // the end of the picture
            return ImageError::None;
        } else if (value == 2) {  // a move right and up
            if (data.size() - at < 2) {
                return ImageError::Truncated;
            }
            x += data[at];
            y += data[at + 1];
            at += 2;
            if (y > h) {
                return ImageError::InvalidBmp;
            }
        } else {  // `value` pixels as they are, padded to a 16-bit boundary
            const size_t bytes = four ? (value + 1) / 2 : value;
            const size_t padded = bytes + bytes % 2;
            if (data.size() - at < padded) {
                return ImageError::Truncated;
            }
            if (y >= h) {
                return ImageError::InvalidBmp;
            }
            for (size_t k = 0; k < value && x + k < w; ++k) {
                const uint8_t b = data[at + (four ? k / 2 : k)];
                indices[y * w + x + k] =
                    static_cast<uint8_t>(four ? ((k % 2 == 0) ? b >> 4 : b & 15) : b);
            }
            x += value;
            at += padded;
        }
    }
}

}  // namespace

bool isBmp(std::span<const uint8_t> head) {
    return head.size() >= 2 && head[0] == 'B' && head[1] == 'M';
}

uint64_t bmpFileBound(std::span<const uint8_t> head) {
    // Up to the compression's low byte: a header's first 31 bytes.
    if (head.size() < 31) {
        return 31;
    }
    const uint64_t dataAt = little32(head, 10);
    uint64_t width = 0, height = 0, bits = 0;
    if (little32(head, kFileHeaderBytes) == kCoreHeaderBytes) {
        width = little16(head, 18);
        height = little16(head, 20);
        bits = little16(head, 24);
    } else {
        const auto w = static_cast<int32_t>(little32(head, 18));
        const auto hh = static_cast<int32_t>(little32(head, 22));
        width = w < 0 ? 0 : static_cast<uint64_t>(w);
        height = hh < 0 ? uint64_t{0} - static_cast<uint64_t>(int64_t{hh}) : uint64_t(hh);
        bits = little16(head, 28);
    }
    // Raw rows, or run-length data at its worst (a 2-byte run for each pixel, a line end for
    // each row), past the headers and table the data's offset skips.
    const uint64_t raw = (width * bits + 31) / 32 * 4 * height;
    const uint64_t runs = 2 * width * height + 2 * height + 2;
    return dataAt + std::max(raw, runs);
}

ImageError readBmp(std::span<const uint8_t> file, Picture& picture, uint8_t alphaThreshold) {
    picture = Picture();
    BmpLayout l;
    if (ImageError error = readLayout(file, l); error != ImageError::None) {
        return error;
    }
    const size_t w = l.width, h = l.height;
    Picture read;
    read.width = static_cast<uint16_t>(w);
    read.height = static_cast<uint16_t>(h);
    read.bottomUp = !l.topDown;
    read.decoded = allocateLargeBuffer(w * h * 3 + 1);
    if (!read.decoded) {
        return ImageError::OutOfMemory;
    }
    uint8_t* out = read.decoded.get();
    const std::span<const uint8_t> data = file.subspan(l.dataAt);
    if (l.bits <= 8) {
        std::vector<uint8_t> indices;
        if (l.compression == kRle8 || l.compression == kRle4) {
            if (ImageError error = decodeRunLength(data, l, indices); error != ImageError::None) {
                return error;
            }
        } else {
            indices.resize(w * h);
            const uint64_t stride = l.stride();
            for (size_t y = 0; y < h; ++y) {
                const uint8_t* row = data.data() + y * stride;
                for (size_t x = 0; x < w; ++x) {
                    const size_t bit = x * l.bits;
                    indices[y * w + x] = static_cast<uint8_t>(
                        (row[bit / 8] >> (8 - l.bits - bit % 8)) & ((1u << l.bits) - 1));
                }
            }
        }
        read.indices = allocateLargeBuffer(w * h + 1);
        if (!read.indices) {
            return ImageError::OutOfMemory;
        }
        std::copy(indices.begin(), indices.end(), read.indices.get());
        for (size_t k = 0; k < w * h; ++k) {
            if (indices[k] >= l.tableEntries) {
                return ImageError::InvalidBmp;  // a colour past the table
            }
            const uint8_t* entry = file.data() + l.tableAt + indices[k] * l.entryBytes;
            std::copy(entry, entry + 3, out + 3 * k);
        }
    } else if (l.bits == 24) {
        const uint64_t stride = l.stride();
        for (size_t y = 0; y < h; ++y) {
            std::copy_n(data.data() + y * stride, w * 3, out + y * w * 3);
        }
    } else {
        const Field red(l.masks[0]), green(l.masks[1]), blue(l.masks[2]), alpha(l.masks[3]);
        const uint64_t stride = l.stride();
        const size_t bytes = l.bits / 8;
        if (alpha.top != 0) {
            read.transparent = allocateLargeBuffer(w * h, true);
            if (!read.transparent) {
                return ImageError::OutOfMemory;
            }
        }
        for (size_t y = 0; y < h; ++y) {
            const uint8_t* row = data.data() + y * stride;
            for (size_t x = 0; x < w; ++x) {
                const uint32_t v = bytes == 2 ? little16(std::span(row + 2 * x, 2), 0)
                                              : little32(std::span(row + 4 * x, 4), 0);
                uint8_t* pixel = out + 3 * (y * w + x);
                if (alpha.top != 0) {
                    const uint8_t a = alpha.of(v);
                    if (a < alphaThreshold) {
                        read.transparent[y * w + x] = 1;
                        pixel[0] = pixel[1] = pixel[2] = 0;
                        continue;
                    }
                    read.translucentPixels += a < 255 ? 1 : 0;
                }
                pixel[0] = blue.of(v);
                pixel[1] = green.of(v);
                pixel[2] = red.of(v);
            }
        }
    }
    read.pixels = std::span<const uint8_t>(read.decoded.get(), w * h * 3);
    picture = std::move(read);
    return ImageError::None;
}

ImageError readBmpColourTable(std::span<const uint8_t> file, std::vector<ColourKey>& entries,
                              uint16_t& firstIndex) {
    entries.clear();
    firstIndex = 0;
    BmpLayout l;
    const ImageError error = readLayout(file, l, false);
    if (error == ImageError::Truncated) {
        return error;
    }
    if (error != ImageError::None || l.bits > 8) {
        return ImageError::Unsupported;
    }
    for (size_t k = 0; k < l.tableEntries; ++k) {
        entries.push_back(keyOf(file.data() + l.tableAt + k * l.entryBytes));
    }
    return ImageError::None;
}

}  // namespace morvidex
