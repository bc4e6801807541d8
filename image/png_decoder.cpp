// Decoding PNG row by row: one row of RGBA from libspng at a time, so the picture is held once.
#include "image/png_decoder.h"

#include <spng.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "common/parallel_work.h"
#include "image/png_chunks.h"
#include "image/png_whole_image.h"
#include "image/zlib_stream.h"

namespace morvidex {

namespace {

constexpr uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Ancillary chunks are skipped, never kept whole: these bound what a file can make libspng hold.
constexpr size_t kChunkLimit = size_t{64} << 20;
constexpr size_t kChunkCacheLimit = size_t{128} << 20;

ImageError errorOf(int code) {
    switch (code) {
        case SPNG_IO_EOF:
        case SPNG_EOF:
        case SPNG_EIDAT_TOO_SHORT:
            return ImageError::Truncated;
        case SPNG_EMEM:
        case SPNG_EUSER_WIDTH:
        case SPNG_EUSER_HEIGHT:
        case SPNG_EOVERFLOW:
            return ImageError::OutOfMemory;
        default:
            return ImageError::InvalidPng;
    }
}

struct ContextDeleter {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
using Context = std::unique_ptr<spng_ctx, ContextDeleter>;

// Adam7: where each pass's pixels stand in a row. The rows of a non-interlaced image are
// pass 0 with every pixel.
struct PassColumns {
    uint32_t first;
    uint32_t step;
};
constexpr PassColumns kAdam7[] = {{0, 8}, {4, 8}, {0, 4}, {2, 4}, {0, 2}, {1, 2}, {0, 1}};

// The palette index of pixel x in a row of indices packed at `depth` bits, first pixel in the
// highest bits.
uint32_t indexAt(const uint8_t* row, uint32_t x, uint8_t depth) {
    if (depth == 8) {
        return row[x];
    }
    const uint32_t bit = x * depth;
    const uint32_t shift = 8 - depth - bit % 8;
    return (uint32_t{row[bit / 8]} >> shift) & ((1u << depth) - 1);
}

// A decoder on the file, its header read. With `limitSize`, a picture wider or taller than the
// include file's 16-bit sizes can say is refused (as too large to hold).
ImageError openPng(std::span<const uint8_t> file, bool limitSize, Context& context,
                   spng_ihdr& header) {
    context.reset(spng_ctx_new(0));
    if (!context) {
        return ImageError::OutOfMemory;
    }
    spng_ctx* ctx = context.get();
    // A damaged chunk is damage, whichever chunk it is: libspng would drop an ancillary one
    // (a tRNS among them) without a word.
    if ((limitSize && spng_set_image_limits(ctx, 65535, 65535) != 0) ||
        spng_set_chunk_limits(ctx, kChunkLimit, kChunkCacheLimit) != 0 ||
        spng_set_crc_action(ctx, SPNG_CRC_ERROR, SPNG_CRC_ERROR) != 0 ||
        spng_set_png_buffer(ctx, file.data(), file.size()) != 0) {
        return ImageError::OutOfMemory;
    }
    if (int code = spng_get_ihdr(ctx, &header); code != 0) {
        return errorOf(code);
    }
    return ImageError::None;
}

// Whole rows of a picture, as many at first as the file's bytes can hold (deflate makes at most
// 1032 bytes of one), grown past that only if more come: memory follows the rows a file can
// hold, not the size its header claims. Rows are cleared where `zeroed`.
class GrowingRows {
  public:
    GrowingRows(size_t rowBytes, size_t rows, bool zeroed, size_t firstRows)
        : rowBytes_(rowBytes), rows_(rows), zeroed_(zeroed), firstRows_(firstRows) {}

    // Row r, the buffer grown to hold it; null where there is no memory for it.
    uint8_t* row(size_t r) {
        if (r >= capacity_ && !grow(r + 1)) {
            return nullptr;
        }
        return buffer_.get() + r * rowBytes_;
    }

    // The buffer of every row; none where there is no memory for it.
    LargeBuffer release() {
        if (!grow(rows_)) {
            return nullptr;
        }
        return std::move(buffer_);
    }

  private:
    bool grow(size_t wanted) {
        if (wanted <= capacity_) {
            return true;
        }
        if (capacity_ == 0 && wanted <= firstRows_) {
            // The usual case: one allocation, in huge pages where the system has them.
            buffer_ = allocateLargeBuffer(firstRows_ * rowBytes_ + 1, zeroed_);
            capacity_ = buffer_ ? firstRows_ : 0;
            return buffer_ != nullptr;
        }
        // Doubling, from 1 MiB: large blocks are moved by remapping their pages, not copied.
        const size_t least =
            std::max<size_t>(1, (size_t{1} << 20) / std::max<size_t>(rowBytes_, 1));
        const size_t rows = std::min(rows_, std::max({wanted, capacity_ * 2, least}));
        auto* grown = static_cast<uint8_t*>(std::realloc(buffer_.get(), rows * rowBytes_ + 1));
        if (grown == nullptr) {
            return false;
        }
        static_cast<void>(buffer_.release());
        buffer_.reset(grown);
        if (zeroed_) {
            std::memset(grown + capacity_ * rowBytes_, 0, (rows - capacity_) * rowBytes_);
        }
        capacity_ = rows;
        return true;
    }

    size_t rowBytes_;
    size_t rows_;
    bool zeroed_;
    size_t firstRows_;
    size_t capacity_ = 0;
    LargeBuffer buffer_;
};

// One decode of the whole file. With `useAlpha`, pixels of an alpha below the threshold are
// written black and flagged, and opaque pixels of an alpha below 255 counted; `opaqueSeen`
// tells whether any pixel was opaque.
ImageError decodeOnce(std::span<const uint8_t> file, Picture& picture, bool useAlpha,
                      uint8_t alphaThreshold, bool keepIndices, bool& opaqueSeen) {
    Context context;
    spng_ihdr header{};
    if (ImageError error = openPng(file, true, context, header); error != ImageError::None) {
        return error;
    }
    spng_ctx* ctx = context.get();
    const uint32_t width = header.width;
    const uint32_t height = header.height;
    // Indexed images are read as their indices, so that an index past the palette is found
    // (libspng would paint it black); every other kind as RGBA.
    const bool indexed = header.color_type == SPNG_COLOR_TYPE_INDEXED;
    const int format = indexed ? SPNG_FMT_PNG : SPNG_FMT_RGBA8;
    size_t imageBytes = 0;
    if (int code = spng_decoded_image_size(ctx, format, &imageBytes); code != 0) {
        return errorOf(code);
    }
    // The rows the file's bytes can hold: its raw rows, a filter byte each, inflated from them.
    const uint64_t channels = header.color_type == SPNG_COLOR_TYPE_TRUECOLOR         ? 3
                              : header.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA ? 4
                              : header.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ? 2
                                                                                     : 1;
    const uint64_t rawRowBytes = (uint64_t{width} * channels * header.bit_depth + 7) / 8 + 1;
    const auto firstRows = static_cast<size_t>(
        std::min<uint64_t>(height, uint64_t{file.size()} * 1032 / rawRowBytes + 1));
    GrowingRows pixels(size_t{width} * 3, height, false, firstRows);
    std::vector<uint8_t> row;
    try {
        row.resize(imageBytes / height);
    } catch (const std::bad_alloc&) {
        return ImageError::OutOfMemory;
    }
    const int flags = SPNG_DECODE_PROGRESSIVE | (indexed ? 0 : SPNG_DECODE_TRNS);
    if (int code = spng_decode_image(ctx, nullptr, 0, format, flags); code != 0) {
        return errorOf(code);
    }
    spng_plte palette{};
    spng_trns transparency{};
    if (indexed) {
        if (int code = spng_get_plte(ctx, &palette); code != 0) {
            return errorOf(code);
        }
        if (spng_get_trns(ctx, &transparency) != 0) {
            transparency.n_type3_entries = 0;
        }
    }
    opaqueSeen = false;
    // A flag a pixel, 1 for transparent, once the first transparent pixel comes.
    GrowingRows mask(width, height, true, firstRows);
    // An indexed picture's own numbers, kept beside its colours where asked.
    const bool keep = indexed && keepIndices;
    GrowingRows indices(keep ? width : 0, keep ? height : 0, false, keep ? firstRows : 0);
    bool anyTransparent = false;
    uint64_t translucent = 0;
    // An alpha below the first is transparent, an opaque one below the second translucent;
    // without the alpha, neither.
    const uint8_t transparentBelow = useAlpha ? alphaThreshold : 0;
    const uint8_t translucentBelow = useAlpha ? 255 : 0;
    const bool interlaced = header.interlace_method != 0;
    for (;;) {
        spng_row_info info{};
        int code = spng_get_row_info(ctx, &info);
        if (code == SPNG_EOI) {
            break;
        }
        if (code == 0) {
            // libspng sets the bits of packed indices into the row, so it starts cleared.
            std::fill(row.begin(), row.end(), uint8_t{0});
            code = spng_decode_row(ctx, row.data(), row.size());
        }
        if (code != 0 && code != SPNG_EOI) {
            return errorOf(code);
        }
        const PassColumns columns = interlaced ? kAdam7[info.pass] : PassColumns{0, 1};
        uint8_t* out = pixels.row(info.row_num);
        uint8_t* indexRow = keep ? indices.row(info.row_num) : nullptr;
        if (out == nullptr || (keep && indexRow == nullptr)) {
            return ImageError::OutOfMemory;
        }
        for (uint32_t x = columns.first; x < width; x += columns.step) {
            uint8_t rgba[4];
            if (indexed) {
                const uint32_t index = indexAt(row.data(), x, header.bit_depth);
                if (index >= palette.n_entries) {
                    return ImageError::InvalidPng;
                }
                const spng_plte_entry& entry = palette.entries[index];
                rgba[0] = entry.red;
                rgba[1] = entry.green;
                rgba[2] = entry.blue;
                rgba[3] = index < transparency.n_type3_entries ? transparency.type3_alpha[index]
                                                               : uint8_t{255};
            } else {
                std::memcpy(rgba, row.data() + size_t{x} * 4, 4);
            }
            uint8_t* bgr = out + size_t{x} * 3;
            if (rgba[3] < transparentBelow) [[unlikely]] {
                uint8_t* rowFlags = mask.row(info.row_num);
                if (rowFlags == nullptr) {
                    return ImageError::OutOfMemory;
                }
                rowFlags[x] = 1;
                anyTransparent = true;
                bgr[0] = bgr[1] = bgr[2] = 0;
                continue;
            }
            opaqueSeen = true;
            translucent += rgba[3] < translucentBelow ? 1u : 0u;
            bgr[0] = rgba[2];
            bgr[1] = rgba[1];
            bgr[2] = rgba[0];
        }
        // The row's indices, where they are kept: apart from the colours, so that the loop
        // above is the same whether they are or not.
        for (uint32_t x = columns.first; keep && x < width; x += columns.step) {
            indexRow[x] = static_cast<uint8_t>(indexAt(row.data(), x, header.bit_depth));
        }
        if (code == SPNG_EOI) {
            break;
        }
    }
    // Read on to the end: a damaged chunk after the image data (a bad IDAT checksum, say) is
    // damage all the same.
    if (int code = spng_decode_chunks(ctx); code != 0) {
        return errorOf(code);
    }
    // libspng stops at the IEND chunk's type; the chunk, always the same 12 bytes, must be whole.
    static constexpr uint8_t kEnd[] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    if (std::search(file.begin(), file.end(), std::begin(kEnd), std::end(kEnd)) == file.end()) {
        return ImageError::Truncated;
    }
    picture.width = static_cast<uint16_t>(width);
    picture.height = static_cast<uint16_t>(height);
    picture.decoded = pixels.release();
    picture.translucentPixels = translucent;
    if (keep) {
        picture.indices = indices.release();
        if (!picture.indices) {
            picture = Picture();
            return ImageError::OutOfMemory;
        }
        // The index the file makes transparent: the first whose tRNS alpha is 0.
        for (uint32_t k = 0; k < transparency.n_type3_entries; ++k) {
            if (transparency.type3_alpha[k] == 0) {
                picture.transparentIndex = static_cast<int>(k);
                break;
            }
        }
    }
    if (anyTransparent) {
        picture.transparent = mask.release();
        if (!picture.transparent) {
            picture = Picture();
            return ImageError::OutOfMemory;
        }
    }
    if (!picture.decoded) {
        picture = Picture();
        return ImageError::OutOfMemory;
    }
    picture.pixels = std::span<const uint8_t>(picture.decoded.get(), size_t{width} * height * 3);
    return ImageError::None;
}

// Whether the chunk after the last IDAT of a whole file is its IEND, whole and nothing else.
bool endsAfterImageData(std::span<const uint8_t> file) {
    static constexpr uint8_t kEnd[] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    size_t at = sizeof kSignature;
    bool imageData = false;
    while (file.size() >= at + 12) {
        const uint8_t* chunk = file.data() + at;
        const uint64_t length = (uint64_t{chunk[0]} << 24) | (uint64_t{chunk[1]} << 16) |
                                (uint64_t{chunk[2]} << 8) | chunk[3];
        const bool isData = std::memcmp(chunk + 4, "IDAT", 4) == 0;
        if (imageData && !isData) {
            return std::memcmp(chunk, kEnd, sizeof kEnd) == 0;
        }
        imageData = imageData || isData;
        at += length + 12;
    }
    return false;
}

// The quick way for a whole, non-interlaced file: libspng reads and checks the chunks before
// the image data, the image data is inflated in one call. False where the file is not such a
// file or anything is amiss: decodeOnce then reads it and says what is wrong.
bool decodeQuickly(std::span<const uint8_t> given,
                   const std::vector<std::span<const uint8_t>>& imageData, Picture& picture,
                   uint8_t alphaThreshold, bool keepIndices, bool indicesOnly) {
    if (imageData.empty() || !endsAfterImageData(given)) {
        return false;
    }
    Context context;
    spng_ihdr header{};
    if (openPng(given, true, context, header) != ImageError::None || header.interlace_method != 0 ||
        spng_decode_chunks(context.get()) != 0) {
        return false;
    }
    spng_ctx* ctx = context.get();
    PngLayout layout;
    layout.width = header.width;
    layout.height = header.height;
    layout.depth = header.bit_depth;
    layout.colourType = header.color_type;
    spng_trns transparency{};
    const bool hasTransparency = spng_get_trns(ctx, &transparency) == 0;
    if (header.color_type == SPNG_COLOR_TYPE_INDEXED) {
        spng_plte palette{};
        if (spng_get_plte(ctx, &palette) != 0) {
            return false;
        }
        for (uint32_t i = 0; i < palette.n_entries; ++i) {
            const spng_plte_entry& entry = palette.entries[i];
            const bool listed = hasTransparency && i < transparency.n_type3_entries;
            layout.palette.push_back({entry.red, entry.green, entry.blue,
                                      listed ? transparency.type3_alpha[i] : uint8_t{255}});
        }
    } else if (hasTransparency) {
        layout.hasColourKey = header.color_type == SPNG_COLOR_TYPE_GRAYSCALE ||
                              header.color_type == SPNG_COLOR_TYPE_TRUECOLOR;
        layout.colourKey =
            header.color_type == SPNG_COLOR_TYPE_GRAYSCALE
                ? std::array<uint16_t, 3>{transparency.gray, 0, 0}
                : std::array<uint16_t, 3>{transparency.red, transparency.green, transparency.blue};
    }
    bool opaqueSeen = false;
    PngPixelRules rules{true, alphaThreshold, keepIndices, indicesOnly};
    if (!decodeWholePng(imageData, layout, rules, picture, opaqueSeen)) {
        return false;
    }
    if (!opaqueSeen) {
        // Every pixel is transparent: the alpha says nothing, and the colours are the picture.
        rules.useAlpha = false;
        if (!decodeWholePng(imageData, layout, rules, picture, opaqueSeen)) {
            picture = Picture();
            return false;
        }
    }
    if (keepIndices && picture.indices) {
        // The index the file makes transparent: the first whose tRNS alpha is 0.
        for (uint32_t k = 0; hasTransparency && k < transparency.n_type3_entries; ++k) {
            if (transparency.type3_alpha[k] == 0) {
                picture.transparentIndex = static_cast<int>(k);
                break;
            }
        }
    }
    return true;
}

// The two ways, on a file of at least a signature's bytes whose chunks are checked.
enum class Way { Quick, Careful, Either };

ImageError decodeBy(Way way, std::span<const uint8_t> file, Picture& picture,
                    uint8_t alphaThreshold, bool keepIndices, bool indicesOnly, bool* quick) {
    picture = Picture();
    if (quick != nullptr) {
        *quick = false;
    }
    if (file.size() < sizeof kSignature) {
        return ImageError::Truncated;
    }
    std::vector<uint8_t> kept;
    std::vector<std::span<const uint8_t>> imageData;
    if (ImageError error = checkPngChunks(file, kept, imageData); error != ImageError::None) {
        return error;
    }
    const std::span<const uint8_t> given = kept.empty() ? file : std::span<const uint8_t>(kept);
    if (way != Way::Careful &&
        decodeQuickly(given, imageData, picture, alphaThreshold, keepIndices, indicesOnly)) {
        if (quick != nullptr) {
            *quick = true;
        }
        return ImageError::None;
    }
    if (way == Way::Quick) {
        return ImageError::None;
    }
    // libspng stops inflating once it has every row: the compressed data's end, and the
    // checksum there, are checked apart, beside the decoding where there is a core for it.
    ImageError streamError = ImageError::None;
    auto checkStream = [&] { streamError = checkZlibStream(imageData); };
    ThreadGroup checker;
    const bool besideDecoding = !imageData.empty() && threadCountFor(file.size() * 4, 0, 2) > 1 &&
                                checker.start(checkStream);
    bool opaqueSeen = false;
    Picture decoded;
    ImageError error = decodeOnce(given, decoded, true, alphaThreshold, keepIndices, opaqueSeen);
    if (error == ImageError::None && !opaqueSeen) {
        // Every pixel is transparent: the alpha says nothing, and the colours are the picture.
        error = decodeOnce(given, decoded, false, alphaThreshold, keepIndices, opaqueSeen);
    }
    checker.join();
    if (error == ImageError::None && !imageData.empty()) {
        if (!besideDecoding) {
            checkStream();
        }
        error = streamError;
    }
    if (error == ImageError::None) {
        picture = std::move(decoded);
    }
    return error;
}

}  // namespace

ImageError readPngPalette(std::span<const uint8_t> file, std::vector<ColourKey>& entries) {
    entries.clear();
    std::vector<uint8_t> kept;
    std::vector<std::span<const uint8_t>> imageData;
    if (ImageError error = checkPngChunks(file, kept, imageData); error != ImageError::None) {
        return error;
    }
    Context context;
    spng_ihdr header{};
    if (ImageError error =
            openPng(kept.empty() ? file : std::span<const uint8_t>(kept), false, context, header);
        error != ImageError::None) {
        return error;
    }
    spng_ctx* ctx = context.get();
    spng_plte palette{};
    if (header.color_type != SPNG_COLOR_TYPE_INDEXED) {
        return ImageError::InvalidPng;
    }
    if (int code = spng_get_plte(ctx, &palette); code != 0) {
        return errorOf(code);
    }
    for (uint32_t i = 0; i < palette.n_entries; ++i) {
        const spng_plte_entry& entry = palette.entries[i];
        const uint8_t bgr[] = {entry.blue, entry.green, entry.red};
        entries.push_back(keyOf(bgr));
    }
    return ImageError::None;
}

bool isPng(std::span<const uint8_t> file) {
    const size_t length = std::min(file.size(), sizeof kSignature);
    size_t matching = 0;
    for (size_t i = 0; i < length; ++i) {
        matching += file[i] == kSignature[i] ? 1u : 0u;
    }
    if (length < sizeof kSignature) {
        return length >= 4 && matching == length;
    }
    const bool namesPng = file[1] == 'P' && file[2] == 'N' && file[3] == 'G';
    return matching >= sizeof kSignature - 1 || namesPng;
}

ImageError decodePng(std::span<const uint8_t> file, Picture& picture, uint8_t alphaThreshold,
                     bool keepIndices, bool indicesOnly) {
    return decodeBy(Way::Either, file, picture, alphaThreshold, keepIndices, indicesOnly, nullptr);
}

bool decodePngQuickly(std::span<const uint8_t> file, Picture& picture, uint8_t alphaThreshold,
                      bool keepIndices, bool indicesOnly) {
    bool quick = false;
    return decodeBy(Way::Quick, file, picture, alphaThreshold, keepIndices, indicesOnly, &quick) ==
               ImageError::None &&
           quick;
}

ImageError decodePngCarefully(std::span<const uint8_t> file, Picture& picture,
                              uint8_t alphaThreshold, bool keepIndices) {
    return decodeBy(Way::Careful, file, picture, alphaThreshold, keepIndices, false, nullptr);
}

}  // namespace morvidex
