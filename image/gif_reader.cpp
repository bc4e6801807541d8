// Reading a GIF file through giflib: the whole file slurped, then its images composed.
#include "image/gif_reader.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace morvidex {

namespace {

struct Source {
    std::span<const uint8_t> bytes;
    size_t at = 0;
};

int readFrom(GifFileType* gif, GifByteType* into, int wanted) {
    auto* source = static_cast<Source*>(gif->UserData);
    const size_t count = std::min(source->bytes.size() - source->at, static_cast<size_t>(wanted));
    std::memcpy(into, source->bytes.data() + source->at, count);
    source->at += count;
    return static_cast<int>(count);
}

struct Close {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using Gif = std::unique_ptr<GifFileType, Close>;

ImageError errorOf(int code) {
    switch (code) {
        case D_GIF_ERR_READ_FAILED:
        case D_GIF_ERR_EOF_TOO_SOON:
            return ImageError::Truncated;
        case D_GIF_ERR_NOT_ENOUGH_MEM:
            return ImageError::OutOfMemory;
        default:
            return ImageError::InvalidGif;
    }
}

// Pixels a file of `bytes` bytes can be said to hold: LZW codes grow a string a code, so n
// pixels take some sqrt(2n) codes; twice the square of the bytes, and at least 4 Mi pixels (a
// small animation on a large screen, say) whatever the bytes.
uint64_t mostPixels(size_t bytes) {
    return std::max(2 * uint64_t{bytes} * bytes, uint64_t{1} << 22);
}

// An image of the file: where it stands, its own colours (none: the global table's), its
// graphic control, and its indices, top row first.
struct GifImage {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<GifColorType> colours;
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    std::vector<uint8_t> raster;
};

// giflib names some failures by what it was reading, not that the bytes ran out: a read that
// reached the end of the file is a file cut short.
ImageError failureOf(const Source& source, int code) {
    return source.at >= source.bytes.size() ? ImageError::Truncated : errorOf(code);
}

// The file opened: its header, screen and global colour table read and checked.
ImageError openGif(std::span<const uint8_t> file, Source& source, Gif& gif) {
    source.bytes = file;
    int error = 0;
    gif.reset(DGifOpen(&source, readFrom, &error));
    if (!gif) {
        return failureOf(source, error);
    }
    if (gif->SWidth <= 0 || gif->SHeight <= 0) {
        return ImageError::InvalidGif;
    }
    if (uint64_t(gif->SWidth) * uint64_t(gif->SHeight) > mostPixels(file.size())) {
        return ImageError::Truncated;  // a screen no bytes here could fill
    }
    return ImageError::None;
}

// Whether an application extension's first block names GrafX2's colour cycling ("CRNG" twice,
// then version "1.0"); the blocks after it hold 6 bytes a range, as a CRNG chunk past its pad.
bool namesCycles(const GifByteType* block) {
    return block != nullptr && block[0] == 11 &&
           std::memcmp(block + 1,
                       "CRNG\0\0\0\0"
                       "1.0",
                       11) == 0;
}

// How much of the file to read: every image, or only the first image's descriptor.
enum class Reading { Images, FirstDescriptor };

// The opened file's images, read record by record: each image's size checked against the
// bytes before its raster is made, interlaced rows put in their places; the colour-cycling
// ranges GrafX2 stores, where there are some.
ImageError readImages(std::span<const uint8_t> file, Source& source, Gif& gif,
                      std::vector<GifImage>& images, std::vector<CycleRange>& cycles,
                      Reading reading = Reading::Images) {
    auto failed = [&](int code) { return failureOf(source, code); };
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    uint64_t pixels = 0;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) {
            return failed(gif->Error);
        }
        if (type == TERMINATE_RECORD_TYPE) {
            break;
        }
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) {
                return failed(gif->Error);
            }
            if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr &&
                DGifExtensionToGCB(block[0], block + 1, &control) == GIF_ERROR) {
                return ImageError::InvalidGif;
            }
            const bool ranges = code == APPLICATION_EXT_FUNC_CODE && namesCycles(block);
            std::vector<uint8_t> data;
            while (block != nullptr) {
                if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) {
                    return failed(gif->Error);
                }
                if (ranges && block != nullptr) {
                    data.insert(data.end(), block + 1, block + 1 + block[0]);
                }
            }
            for (size_t at = 0; at + 6 <= data.size(); at += 6) {
                cycles.push_back(cycleOfCrng(data.data() + at));
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) {
            return ImageError::InvalidGif;
        }
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) {
            return failed(gif->Error);
        }
        const GifImageDesc& d = gif->Image;
        GifImage& image = images.emplace_back();
        image.left = d.Left;
        image.top = d.Top;
        image.width = d.Width;
        image.height = d.Height;
        image.control = control;
        control = {DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
        if (d.ColorMap != nullptr) {
            image.colours.assign(d.ColorMap->Colors, d.ColorMap->Colors + d.ColorMap->ColorCount);
        }
        if (d.Width <= 0 || d.Height <= 0) {
            return ImageError::InvalidGif;
        }
        if (reading == Reading::FirstDescriptor) {
            return ImageError::None;
        }
        const uint64_t size = uint64_t(d.Width) * uint64_t(d.Height);
        pixels += size;
        if (pixels > mostPixels(file.size())) {
            return ImageError::Truncated;
        }
        image.raster.resize(size);
        const size_t w = static_cast<size_t>(d.Width);
        auto line = [&](int y) {
            return DGifGetLine(gif.get(), image.raster.data() + static_cast<size_t>(y) * w,
                               d.Width) != GIF_ERROR;
        };
        if (d.Interlace) {
            // Rows 0, 8, 16...; then 4, 12...; then 2, 6...; then 1, 3...
            constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass) {
                for (int y = kStart[pass]; y < d.Height; y += kStep[pass]) {
                    if (!line(y)) {
                        return failed(gif->Error);
                    }
                }
            }
        } else {
            for (int y = 0; y < d.Height; ++y) {
                if (!line(y)) {
                    return failed(gif->Error);
                }
            }
        }
    }
    return images.empty() ? ImageError::InvalidGif : ImageError::None;
}

ColourKey keyOf(const GifColorType& c) {
    return ColourKey{c.Red} << 24 | ColourKey{c.Green} << 16 | ColourKey{c.Blue} << 8;
}

bool sameColour(const GifColorType& a, const GifColorType& b) {
    return a.Red == b.Red && a.Green == b.Green && a.Blue == b.Blue;
}

// The table an image's indices refer to: its own, else the global one.
const std::vector<GifColorType>& tableOf(const GifImage& image,
                                         const std::vector<GifColorType>& global) {
    return image.colours.empty() ? global : image.colours;
}

}  // namespace

bool isGif(std::span<const uint8_t> head) {
    return head.size() >= 4 && std::memcmp(head.data(), "GIF8", 4) == 0;
}

uint64_t gifFileBound(std::span<const uint8_t> head) {
    const uint64_t extra = uint64_t{16} << 20;
    if (head.size() < 10) {
        return extra;
    }
    const uint64_t pixels = uint64_t(head[6] | head[7] << 8) * uint64_t(head[8] | head[9] << 8);
    return pixels * 2 * 1024 + extra;
}

ImageError readGif(std::span<const uint8_t> file, Picture& picture) {
    picture = Picture();
    Source source;
    Gif gif;
    std::vector<GifImage> images;
    if (ImageError error = openGif(file, source, gif); error != ImageError::None) {
        return error;
    }
    std::vector<CycleRange> cycles;
    if (ImageError error = readImages(file, source, gif, images, cycles);
        error != ImageError::None) {
        return error;
    }
    const size_t w = static_cast<size_t>(gif->SWidth), h = static_cast<size_t>(gif->SHeight);
    const size_t count = images.size();
    if (count * h > UINT16_MAX) {
        return ImageError::UnreadGif;  // more frames than one picture's rows hold
    }
    if (uint64_t{count} * w * h > mostPixels(file.size())) {
        return ImageError::Truncated;  // frames of a screen no bytes here could fill
    }
    std::vector<GifColorType> global;
    if (gif->SColorMap != nullptr) {
        global.assign(gif->SColorMap->Colors, gif->SColorMap->Colors + gif->SColorMap->ColorCount);
    }
    // The screen as the images leave it: a colour a pixel, its index, whether one is drawn.
    std::vector<ColourKey> screen(w * h, 0);
    std::vector<uint8_t> drawn(w * h, 0), screenIndex(w * h, 0);
    // The indices are the picture's own numbers, in the first image's table, where every index
    // drawn means there the colour its own image's table gives it (an animation's images may
    // have tables of their own, or the global one, the same colours in other lengths).
    const std::vector<GifColorType>& palette = tableOf(images.front(), global);
    bool oneTable = !palette.empty();
    Picture read;
    read.width = static_cast<uint16_t>(w);
    read.height = static_cast<uint16_t>(h * count);
    read.decoded = allocateLargeBuffer(w * h * count * 3 + 1);
    LargeBuffer transparent = allocateLargeBuffer(w * h * count, true);
    LargeBuffer indices = oneTable ? allocateLargeBuffer(w * h * count + 1) : LargeBuffer();
    if (!read.decoded || !transparent || (oneTable && !indices)) {
        return ImageError::OutOfMemory;
    }
    bool anyTransparent = false;
    for (size_t k = 0; k < count; ++k) {
        const GifImage& image = images[k];
        const std::vector<GifColorType>& colours = tableOf(image, global);
        if (colours.empty()) {
            return ImageError::InvalidGif;  // no colours for its indices
        }
        const GraphicsControlBlock& control = image.control;
        const bool restore = control.DisposalMode == DISPOSE_PREVIOUS;
        const std::vector<ColourKey> screenBefore = restore ? screen : std::vector<ColourKey>{};
        const std::vector<uint8_t> drawnBefore = restore ? drawn : std::vector<uint8_t>{};
        const std::vector<uint8_t> indexBefore = restore ? screenIndex : std::vector<uint8_t>{};
        if (k == 0) {
            read.transparentIndex = control.TransparentColor;
        }
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                const long sx = long{image.left} + x, sy = long{image.top} + y;
                if (sx < 0 || sy < 0 || sx >= gif->SWidth || sy >= gif->SHeight) {
                    continue;  // off the screen
                }
                const int index =
                    image.raster[static_cast<size_t>(y) * static_cast<size_t>(image.width) +
                                 static_cast<size_t>(x)];
                if (index == control.TransparentColor) {
                    continue;
                }
                const auto i = static_cast<size_t>(index);
                if (i >= colours.size()) {
                    return ImageError::InvalidGif;  // a colour past the table
                }
                if (&colours != &palette &&
                    (i >= palette.size() || !sameColour(colours[i], palette[i]))) {
                    oneTable = false;
                }
                const size_t at = static_cast<size_t>(sy) * w + static_cast<size_t>(sx);
                screen[at] = keyOf(colours[i]);
                screenIndex[at] = static_cast<uint8_t>(index);
                drawn[at] = 1;
            }
        }
        if (oneTable) {
            std::copy(screenIndex.begin(), screenIndex.end(), indices.get() + k * w * h);
        }
        uint8_t* out = read.decoded.get() + k * w * h * 3;
        for (size_t at = 0; at < w * h; ++at) {
            if (drawn[at] == 0) {
                transparent[k * w * h + at] = 1;
                anyTransparent = true;
                out[3 * at] = out[3 * at + 1] = out[3 * at + 2] = 0;
                continue;
            }
            out[3 * at] = blueOf(screen[at]);
            out[3 * at + 1] = greenOf(screen[at]);
            out[3 * at + 2] = redOf(screen[at]);
        }
        if (count > 1) {
            read.frameDurations.push_back(
                static_cast<uint16_t>(std::min(control.DelayTime * 10, int{UINT16_MAX})));
        }
        // What the image leaves for the next: its area cleared, or the screen as it was.
        if (control.DisposalMode == DISPOSE_BACKGROUND) {
            for (int y = std::max(0, image.top);
                 y < std::min(gif->SHeight, image.top + image.height); ++y) {
                for (int x = std::max(0, image.left);
                     x < std::min(gif->SWidth, image.left + image.width); ++x) {
                    drawn[static_cast<size_t>(y) * w + static_cast<size_t>(x)] = 0;
                }
            }
        } else if (restore) {
            screen = screenBefore;
            drawn = drawnBefore;
            screenIndex = indexBefore;
        }
    }
    if (anyTransparent) {
        read.transparent = std::move(transparent);
    }
    if (oneTable) {
        read.indices = std::move(indices);
    }
    read.cycles = activeCycles(cycles);
    read.frameHeight = count > 1 ? static_cast<uint16_t>(h) : 0;
    read.pixels = std::span<const uint8_t>(read.decoded.get(), w * h * count * 3);
    picture = std::move(read);
    return ImageError::None;
}

ImageError readGifPalette(std::span<const uint8_t> file, std::vector<ColourKey>& entries,
                          uint16_t& firstIndex) {
    entries.clear();
    firstIndex = 0;
    Source source;
    Gif gif;
    // The first image's table: its own, else the global one (its descriptor read, not its
    // pixels).
    std::vector<GifImage> images;
    std::vector<CycleRange> cycles;
    ImageError error = openGif(file, source, gif);
    if (error == ImageError::None) {
        error = readImages(file, source, gif, images, cycles, Reading::FirstDescriptor);
    }
    if (error != ImageError::None) {
        return error == ImageError::Truncated ? error : ImageError::Unsupported;
    }
    std::vector<GifColorType> global;
    if (gif->SColorMap != nullptr) {
        global.assign(gif->SColorMap->Colors, gif->SColorMap->Colors + gif->SColorMap->ColorCount);
    }
    for (const GifColorType& c : tableOf(images.front(), global)) {
        entries.push_back(keyOf(c));
    }
    return entries.empty() ? ImageError::Unsupported : ImageError::None;
}

}  // namespace morvidex
