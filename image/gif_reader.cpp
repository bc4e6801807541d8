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

// The file slurped: every image's raster, colour table and extensions.
ImageError slurp(std::span<const uint8_t> file, Source& source, Gif& gif) {
    source.bytes = file;
    int error = 0;
    gif.reset(DGifOpen(&source, readFrom, &error));
    // giflib names some failures by what it was reading, not that the bytes ran out: a read
    // that reached the end of the file is a file cut short.
    if (!gif) {
        return source.at >= file.size() ? ImageError::Truncated : errorOf(error);
    }
    if (DGifSlurp(gif.get()) != GIF_OK) {
        return source.at >= file.size() ? ImageError::Truncated : errorOf(gif->Error);
    }
    if (gif->SWidth <= 0 || gif->SHeight <= 0 || gif->ImageCount <= 0) {
        return ImageError::InvalidGif;
    }
    return ImageError::None;
}

ColourKey keyOf(const GifColorType& c) {
    return ColourKey{c.Red} << 24 | ColourKey{c.Green} << 16 | ColourKey{c.Blue} << 8;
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
    if (ImageError error = slurp(file, source, gif); error != ImageError::None) {
        return error;
    }
    const size_t w = static_cast<size_t>(gif->SWidth), h = static_cast<size_t>(gif->SHeight);
    const size_t images = static_cast<size_t>(gif->ImageCount);
    if (images * h > UINT16_MAX) {
        return ImageError::UnreadGif;  // more frames than one picture's rows hold
    }
    // The screen as the images leave it: a colour a pixel, and whether one is drawn there.
    std::vector<ColourKey> screen(w * h, 0);
    std::vector<uint8_t> drawn(w * h, 0), screenIndex(w * h, 0);
    // The indices are the picture's own numbers where every image uses the global table.
    bool oneTable = gif->SColorMap != nullptr;
    for (size_t k = 0; k < images; ++k) {
        oneTable = oneTable && gif->SavedImages[k].ImageDesc.ColorMap == nullptr;
    }
    LargeBuffer indices = oneTable ? allocateLargeBuffer(w * h * images + 1) : LargeBuffer();
    if (oneTable && !indices) {
        return ImageError::OutOfMemory;
    }
    Picture read;
    read.width = static_cast<uint16_t>(w);
    read.height = static_cast<uint16_t>(h * images);
    read.decoded = allocateLargeBuffer(w * h * images * 3 + 1);
    LargeBuffer transparent = allocateLargeBuffer(w * h * images, true);
    if (!read.decoded || !transparent) {
        return ImageError::OutOfMemory;
    }
    bool anyTransparent = false;
    for (size_t k = 0; k < images; ++k) {
        const SavedImage& image = gif->SavedImages[k];
        const GifImageDesc& d = image.ImageDesc;
        const ColorMapObject* map = d.ColorMap != nullptr ? d.ColorMap : gif->SColorMap;
        if (map == nullptr) {
            return ImageError::InvalidGif;  // no colours for its indices
        }
        GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
        DGifSavedExtensionToGCB(gif.get(), static_cast<int>(k), &control);
        const std::vector<ColourKey> screenBefore =
            control.DisposalMode == DISPOSE_PREVIOUS ? screen : std::vector<ColourKey>{};
        const std::vector<uint8_t> drawnBefore =
            control.DisposalMode == DISPOSE_PREVIOUS ? drawn : std::vector<uint8_t>{};
        const std::vector<uint8_t> indexBefore =
            control.DisposalMode == DISPOSE_PREVIOUS ? screenIndex : std::vector<uint8_t>{};
        if (k == 0) {
            read.transparentIndex = control.TransparentColor;
        }
        for (int y = 0; y < d.Height; ++y) {
            for (int x = 0; x < d.Width; ++x) {
                const long sx = long{d.Left} + x, sy = long{d.Top} + y;
                if (sx < 0 || sy < 0 || sx >= gif->SWidth || sy >= gif->SHeight) {
                    continue;  // off the screen
                }
                const int index =
                    image.RasterBits[static_cast<size_t>(y) * static_cast<size_t>(d.Width) +
                                     static_cast<size_t>(x)];
                if (index == control.TransparentColor) {
                    continue;
                }
                if (index >= map->ColorCount) {
                    return ImageError::InvalidGif;  // a colour past the table
                }
                const size_t at = static_cast<size_t>(sy) * w + static_cast<size_t>(sx);
                screen[at] = keyOf(map->Colors[index]);
                screenIndex[at] = static_cast<uint8_t>(index);
                drawn[at] = 1;
            }
        }
        if (indices) {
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
        if (images > 1) {
            read.frameDurations.push_back(
                static_cast<uint16_t>(std::min(control.DelayTime * 10, int{UINT16_MAX})));
        }
        // What the image leaves for the next: its area cleared, or the screen as it was.
        if (control.DisposalMode == DISPOSE_BACKGROUND) {
            for (int y = std::max(0, d.Top); y < std::min(gif->SHeight, d.Top + d.Height); ++y) {
                for (int x = std::max(0, d.Left); x < std::min(gif->SWidth, d.Left + d.Width);
                     ++x) {
                    drawn[static_cast<size_t>(y) * w + static_cast<size_t>(x)] = 0;
                }
            }
        } else if (control.DisposalMode == DISPOSE_PREVIOUS) {
            screen = screenBefore;
            drawn = drawnBefore;
            screenIndex = indexBefore;
        }
    }
    if (anyTransparent) {
        read.transparent = std::move(transparent);
    }
    read.indices = std::move(indices);
    read.frameHeight = images > 1 ? static_cast<uint16_t>(h) : 0;
    read.pixels = std::span<const uint8_t>(read.decoded.get(), w * h * images * 3);
    picture = std::move(read);
    return ImageError::None;
}

ImageError readGifPalette(std::span<const uint8_t> file, std::vector<ColourKey>& entries,
                          uint16_t& firstIndex) {
    entries.clear();
    firstIndex = 0;
    Source source;
    Gif gif;
    if (ImageError error = slurp(file, source, gif); error != ImageError::None) {
        return error == ImageError::Truncated ? error : ImageError::Unsupported;
    }
    const ColorMapObject* map =
        gif->SColorMap != nullptr ? gif->SColorMap : gif->SavedImages[0].ImageDesc.ColorMap;
    if (map == nullptr) {
        return ImageError::Unsupported;
    }
    for (int k = 0; k < map->ColorCount; ++k) {
        entries.push_back(keyOf(map->Colors[k]));
    }
    return ImageError::None;
}

}  // namespace morvidex
