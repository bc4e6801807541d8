// Inflating a PNG's image data in one call, then unfiltering and converting its rows.
//
// The inflated rows are put at the end of the one buffer, the converted rows written from its
// start: a converted row never reaches the inflated row after it, so nothing is copied twice
// and the buffer is trimmed to the picture at the end.
#include "image/png_whole_image.h"

#include <libdeflate.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "common/parallel_work.h"
#include "image/png_unfilter.h"

namespace morvidex {

namespace {

// Room past a row that the unfilter's and the conversion's wide loads and stores may touch.
constexpr size_t kSlack = 32;

// A buffer from which a second thread takes fresh pages ahead of the decoding.
constexpr uint64_t kHelpedBytes = uint64_t{8} << 20;

uint32_t big32(const uint8_t* bytes) {
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
           bytes[3];
}

struct DecompressorFree {
    void operator()(libdeflate_decompressor* decompressor) const {
        libdeflate_free_decompressor(decompressor);
    }
};

// Each chunk's checksum covers its type, the 4 bytes before its data, and its data; it follows
// the data.
bool checksumsMatch(const std::vector<std::span<const uint8_t>>& pieces) {
    return std::all_of(pieces.begin(), pieces.end(), [](std::span<const uint8_t> data) {
        const uint8_t* type = data.data() - 4;
        return libdeflate_crc32(0, type, data.size() + 4) == big32(data.data() + data.size());
    });
}

uint8_t channelsOf(uint8_t colourType) {
    switch (colourType) {
        case 2:
            return 3;
        case 4:
            return 2;
        case 6:
            return 4;
        default:
            return 1;
    }
}

// A row's pixels as red, green, blue, alpha, from its unfiltered bytes.
class RowPixels {
  public:
    RowPixels(const PngLayout& layout, const uint8_t* row) : layout_(layout), row_(row) {}

    // Sample k of the row, in its own bits (at most 16).
    uint32_t sample(size_t k) const {
        switch (layout_.depth) {
            case 8:
                return row_[k];
            case 16:
                return (uint32_t{row_[2 * k]} << 8) | row_[2 * k + 1];
            default: {
                const size_t bit = k * layout_.depth;
                const uint32_t shift = 8 - layout_.depth - static_cast<uint32_t>(bit % 8);
                return (uint32_t{row_[bit / 8]} >> shift) & ((1u << layout_.depth) - 1);
            }
        }
    }

    // A sample at 8 bits: the top 8 of 16, smaller ones scaled up to the full range.
    uint8_t sample8(size_t k) const {
        const uint32_t value = sample(k);
        switch (layout_.depth) {
            case 16:
                return static_cast<uint8_t>(value >> 8);
            case 8:
                return static_cast<uint8_t>(value);
            default:
                return static_cast<uint8_t>(value * 255 / ((1u << layout_.depth) - 1));
        }
    }

  private:
    const PngLayout& layout_;
    const uint8_t* row_;
};

// The state of the conversion across rows: where the flags and indices go, what was seen.
class Converter {
  public:
    Converter(const PngLayout& layout, const PngPixelRules& rules)
        : layout_(layout),
          transparentBelow_(rules.useAlpha ? rules.alphaThreshold : 0),
          translucentBelow_(rules.useAlpha ? 255 : 0),
          allOpaque_(std::all_of(layout.palette.begin(), layout.palette.end(),
                                 [this](const std::array<uint8_t, 4>& entry) {
                                     return entry[3] >= translucentBelow_ &&
                                            entry[3] >= transparentBelow_;
                                 })) {}

    // Converts row y from its unfiltered bytes into `out`; false where an index is past the
    // palette or memory runs out.
    bool convert(const uint8_t* row, uint32_t y, uint8_t* out, uint8_t* indices) {
        const uint32_t width = layout_.width;
        const RowPixels pixels(layout_, row);
        switch (layout_.colourType) {
            case 3: {
                const size_t entries = layout_.palette.size();
                for (uint32_t x = 0; x < width; ++x) {
                    const uint32_t index = pixels.sample(x);
                    if (index >= entries) {
                        return false;
                    }
                    if (indices != nullptr) {
                        indices[x] = static_cast<uint8_t>(index);
                    }
                    const std::array<uint8_t, 4>& entry = layout_.palette[index];
                    if (!put(entry[0], entry[1], entry[2], entry[3], out, y, x)) {
                        return false;
                    }
                }
                return true;
            }
            case 2:
                if (layout_.depth == 8 && !layout_.hasColourKey) {
                    for (uint32_t x = 0; x < width; ++x) {
                        const uint8_t* rgb = row + size_t{x} * 3;
                        uint8_t* bgr = out + size_t{x} * 3;
                        bgr[0] = rgb[2];
                        bgr[1] = rgb[1];
                        bgr[2] = rgb[0];
                    }
                    opaqueSeen_ = opaqueSeen_ || width > 0;
                    return true;
                }
                for (uint32_t x = 0; x < width; ++x) {
                    const size_t k = size_t{x} * 3;
                    const bool keyed = layout_.hasColourKey &&
                                       pixels.sample(k) == layout_.colourKey[0] &&
                                       pixels.sample(k + 1) == layout_.colourKey[1] &&
                                       pixels.sample(k + 2) == layout_.colourKey[2];
                    if (!put(pixels.sample8(k), pixels.sample8(k + 1), pixels.sample8(k + 2),
                             keyed ? 0 : 255, out, y, x)) {
                        return false;
                    }
                }
                return true;
            case 6:
                for (uint32_t x = 0; x < width; ++x) {
                    const size_t k = size_t{x} * 4;
                    if (!put(pixels.sample8(k), pixels.sample8(k + 1), pixels.sample8(k + 2),
                             pixels.sample8(k + 3), out, y, x)) {
                        return false;
                    }
                }
                return true;
            case 4:
                for (uint32_t x = 0; x < width; ++x) {
                    const uint8_t grey = pixels.sample8(size_t{x} * 2);
                    if (!put(grey, grey, grey, pixels.sample8(size_t{x} * 2 + 1), out, y, x)) {
                        return false;
                    }
                }
                return true;
            default:
                for (uint32_t x = 0; x < width; ++x) {
                    const bool keyed =
                        layout_.hasColourKey && pixels.sample(x) == layout_.colourKey[0];
                    const uint8_t grey = pixels.sample8(x);
                    if (!put(grey, grey, grey, keyed ? 0 : 255, out, y, x)) {
                        return false;
                    }
                }
                return true;
        }
    }

    // Row y's indices into `out`, a byte each; false where one is past the palette or memory
    // runs out.
    bool convertIndices(const uint8_t* row, uint32_t y, uint8_t* out) {
        const uint32_t width = layout_.width;
        const size_t entries = layout_.palette.size();
        if (layout_.depth == 8) {
            if (width > 0 && *std::max_element(row, row + width) >= entries) {
                return false;
            }
            std::memcpy(out, row, width);
        } else {
            const RowPixels pixels(layout_, row);
            for (uint32_t x = 0; x < width; ++x) {
                const uint32_t index = pixels.sample(x);
                if (index >= entries) {
                    return false;
                }
                out[x] = static_cast<uint8_t>(index);
            }
        }
        if (allOpaque_) {
            opaqueSeen_ = opaqueSeen_ || width > 0;
            return true;
        }
        // Some entries are translucent or transparent: each pixel's alpha is its entry's.
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t alpha = layout_.palette[out[x]][3];
            if (alpha < transparentBelow_) [[unlikely]] {
                if (!mask_) {
                    mask_ = allocateLargeBuffer(size_t{width} * layout_.height, true);
                    if (!mask_) {
                        return false;
                    }
                }
                mask_[size_t{y} * width + x] = 1;
                continue;
            }
            opaqueSeen_ = true;
            translucent_ += alpha < translucentBelow_ ? 1u : 0u;
        }
        return true;
    }

    // The colour each index shows as (transparent ones black, those past the palette too) and
    // whether each entry is transparent.
    void describeIndices(Picture& picture) const {
        picture.indexKeys.assign(256, 0);
        picture.indexTransparent.assign(layout_.palette.size(), 0);
        for (size_t k = 0; k < layout_.palette.size(); ++k) {
            const std::array<uint8_t, 4>& entry = layout_.palette[k];
            if (entry[3] < transparentBelow_) {
                picture.indexTransparent[k] = 1;
                continue;
            }
            const uint8_t bgr[3] = {entry[2], entry[1], entry[0]};
            picture.indexKeys[k] = keyOf(bgr);
        }
    }

    bool opaqueSeen() const { return opaqueSeen_; }
    uint64_t translucent() const { return translucent_; }
    LargeBuffer takeMask() { return std::move(mask_); }

  private:
    bool put(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha, uint8_t* out, uint32_t y,
             uint32_t x) {
        uint8_t* bgr = out + size_t{x} * 3;
        if (alpha < transparentBelow_) [[unlikely]] {
            if (!mask_) {
                mask_ = allocateLargeBuffer(size_t{layout_.width} * layout_.height, true);
                if (!mask_) {
                    return false;
                }
            }
            mask_[size_t{y} * layout_.width + x] = 1;
            bgr[0] = bgr[1] = bgr[2] = 0;
            return true;
        }
        opaqueSeen_ = true;
        translucent_ += alpha < translucentBelow_ ? 1u : 0u;
        bgr[0] = blue;
        bgr[1] = green;
        bgr[2] = red;
        return true;
    }

    const PngLayout& layout_;
    uint8_t transparentBelow_;
    uint8_t translucentBelow_;
    bool allOpaque_;  // no entry of the palette translucent or transparent
    bool opaqueSeen_ = false;
    uint64_t translucent_ = 0;
    LargeBuffer mask_;
};

}  // namespace

bool decodeWholePng(const std::vector<std::span<const uint8_t>>& pieces, const PngLayout& layout,
                    const PngPixelRules& rules, Picture& picture, bool& opaqueSeen) {
    const uint32_t width = layout.width;
    const uint32_t height = layout.height;
    if (width == 0 || height == 0 || width > 65535 || height > 65535 || pieces.empty() ||
        !checksumsMatch(pieces)) {
        return false;
    }
    uint64_t compressedBytes = 0;
    for (std::span<const uint8_t> piece : pieces) {
        compressedBytes += piece.size();
    }
    const uint64_t bitsPerPixel = uint64_t{channelsOf(layout.colourType)} * layout.depth;
    const uint64_t rowBytes = (width * bitsPerPixel + 7) / 8;
    const uint64_t rawBytes = (rowBytes + 1) * height;
    const bool indicesOnly = rules.indicesOnly && layout.colourType == 3;
    const uint64_t pictureBytes = uint64_t{width} * height * (indicesOnly ? 1 : 3);
    if (rawBytes > compressedBytes * 1032) {
        return false;
    }
    // The stream in one piece: the chunk's own bytes where there is one chunk.
    std::vector<uint8_t> joined;
    std::span<const uint8_t> stream = pieces.front();
    if (pieces.size() > 1) {
        try {
            joined.reserve(compressedBytes);
        } catch (const std::bad_alloc&) {
            return false;
        }
        for (std::span<const uint8_t> piece : pieces) {
            joined.insert(joined.end(), piece.begin(), piece.end());
        }
        stream = joined;
    }
    const uint64_t bufferBytes = std::max(rawBytes, pictureBytes);
    LargeBuffer buffer = allocateLargeBuffer(bufferBytes + kSlack);
    const std::unique_ptr<libdeflate_decompressor, DecompressorFree> inflater(
        libdeflate_alloc_decompressor());
    if (!buffer || !inflater) {
        return false;
    }
    uint8_t* raw = buffer.get() + (bufferBytes - rawBytes);
    // Fresh pages cost the system more than the bytes written into them: a second thread
    // takes them from the buffer's end backwards, 2 MiB at a time, while this one inflates
    // and converts from the front.
    std::atomic<bool> done{false};
    ThreadGroup helper;
    if (bufferBytes >= kHelpedBytes && threadCountFor(pictureBytes / 3, 0, 2) > 1) {
        helper.start([&done, bytes = buffer.get(), bufferBytes] {
            for (size_t end = bufferBytes; end > 0 && !done.load(std::memory_order_relaxed);) {
                const size_t step = std::min<size_t>(end, size_t{2} << 20);
                populateForWriting(bytes + end - step, step);
                end -= step;
            }
        });
    }
    // Declared after the buffer, the helper is joined before the buffer is freed on a return
    // that declines the file; it is stopped and joined before the buffer is trimmed.
    size_t usedIn = 0;
    size_t madeOut = 0;
    // Whole and exact: the stream's final block and Adler-32 reached within its bytes, every row
    // made and no more. Anything else the careful way tells apart.
    if (libdeflate_zlib_decompress_ex(inflater.get(), stream.data(), stream.size(), raw, rawBytes,
                                      &usedIn, &madeOut) != LIBDEFLATE_SUCCESS ||
        usedIn != stream.size() || madeOut != rawBytes) {
        return false;
    }
    joined = std::vector<uint8_t>();

    LargeBuffer indices;
    const bool keep = rules.keepIndices && layout.colourType == 3 && !indicesOnly;
    if (keep) {
        indices = allocateLargeBuffer(size_t{width} * height);
        if (!indices) {
            return false;
        }
    }
    std::vector<uint8_t> rows;
    try {
        rows.assign(3 * (rowBytes + kSlack), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    uint8_t* previous = rows.data();
    uint8_t* current = previous + rowBytes + kSlack;
    uint8_t* next = current + rowBytes + kSlack;
    const size_t pixelBytes = std::max<size_t>(1, bitsPerPixel / 8);
    Converter converter(layout, rules);
    auto convert = [&](const uint8_t* unfiltered, uint32_t y) {
        return indicesOnly
                   ? converter.convertIndices(unfiltered, y, buffer.get() + size_t{y} * width)
                   : converter.convert(unfiltered, y, buffer.get() + size_t{y} * width * 3,
                                       keep ? indices.get() + size_t{y} * width : nullptr);
    };
    for (uint32_t y = 0; y < height;) {
        const uint8_t* filtered = raw + y * (rowBytes + 1);
        // Two Paeth rows in a row are undone together (both read before either is converted).
        if (y + 1 < height && filtered[0] == 4 && filtered[rowBytes + 1] == 4 &&
            unfilterPaethRows(filtered + 1, filtered + rowBytes + 2, previous, current, next,
                              rowBytes, pixelBytes)) {
            if (!convert(current, y) || !convert(next, y + 1)) {
                return false;
            }
            std::swap(previous, next);
            y += 2;
            continue;
        }
        if (!unfilterRow(filtered[0], filtered + 1, previous, current, rowBytes, pixelBytes) ||
            !convert(current, y)) {
            return false;
        }
        std::swap(previous, current);
        ++y;
    }
    done.store(true, std::memory_order_relaxed);
    helper.join();
    // The inflated rows' room past the picture goes back.
    if (bufferBytes > pictureBytes) {
        if (auto* trimmed = static_cast<uint8_t*>(std::realloc(buffer.get(), pictureBytes + 1))) {
            static_cast<void>(buffer.release());
            buffer.reset(trimmed);
        }
    }
    picture = Picture();
    picture.width = static_cast<uint16_t>(width);
    picture.height = static_cast<uint16_t>(height);
    picture.translucentPixels = converter.translucent();
    picture.transparent = converter.takeMask();
    if (indicesOnly) {
        converter.describeIndices(picture);
        picture.indices = std::move(buffer);
    } else {
        picture.indices = std::move(indices);
        picture.decoded = std::move(buffer);
        picture.pixels = std::span<const uint8_t>(picture.decoded.get(), pictureBytes);
    }
    opaqueSeen = converter.opaqueSeen();
    return true;
}

}  // namespace morvidex
