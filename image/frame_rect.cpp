// Cutting a sheet into frames, and checking frames against it.
#include "image/frame_rect.h"

#include "image/pixel_row_cursor.h"

namespace morvidex {

namespace {

std::string sizeText(uint32_t width, uint32_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

// Whether every pixel of the frame is transparent.
bool whollyTransparent(const Picture& picture, const FrameRect& frame,
                       std::optional<ColourKey> transparentKey) {
    if (!picture.transparent && !transparentKey) {
        return false;
    }
    const PixelRowCursor cursor(picture);
    for (uint32_t y = frame.y; y < uint32_t{frame.y} + frame.height; ++y) {
        const PixelRow row = cursor.rowAt(static_cast<uint16_t>(y));
        for (uint32_t x = frame.x; x < uint32_t{frame.x} + frame.width; ++x) {
            const auto i = static_cast<uint16_t>(x);
            const bool flagged =
                row.transparent != nullptr && row.transparent[i * (row.step / 3)] != 0;
            if (!flagged && keyOf(row.pixel(i)) != transparentKey) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

Outcome<std::vector<FrameRect>> gridFrames(const Picture& picture, uint16_t width, uint16_t height,
                                           std::optional<uint32_t> count,
                                           std::optional<ColourKey> transparentKey) {
    if (width == 0 || height == 0 || picture.width % width != 0 || picture.height % height != 0) {
        return Failure{"The sheet of " + sizeText(picture.width, picture.height) +
                           " pixels cannot be cut into frames of " + sizeText(width, height),
                       {}};
    }
    std::vector<FrameRect> frames;
    for (uint32_t y = 0; y < picture.height; y += height) {
        for (uint32_t x = 0; x < picture.width; x += width) {
            frames.push_back({static_cast<uint16_t>(x), static_cast<uint16_t>(y), width, height});
        }
    }
    if (count) {
        if (*count > frames.size()) {
            return Failure{"The sheet holds " + std::to_string(frames.size()) + " frames of " +
                               sizeText(width, height) + ", not " + std::to_string(*count),
                           {}};
        }
        frames.resize(*count);
        return frames;
    }
    while (!frames.empty() && whollyTransparent(picture, frames.back(), transparentKey)) {
        frames.pop_back();
    }
    return frames;
}

std::optional<Failure> checkFramesInside(const Picture& picture, std::span<const FrameRect> frames,
                                         std::span<const std::string> names) {
    for (size_t i = 0; i < frames.size(); ++i) {
        const FrameRect& f = frames[i];
        if (uint32_t{f.x} + f.width > picture.width || uint32_t{f.y} + f.height > picture.height) {
            return Failure{"The frame " + names[i] + " (" + sizeText(f.width, f.height) + " at " +
                               std::to_string(f.x) + "," + std::to_string(f.y) +
                               ") lies outside the sheet of " +
                               sizeText(picture.width, picture.height) + " pixels",
                           {}};
        }
    }
    return std::nullopt;
}

std::optional<FramePlace> framePlaceOf(std::span<const FrameRect> frames, uint16_t x, uint16_t y) {
    for (size_t i = 0; i < frames.size(); ++i) {
        const FrameRect& f = frames[i];
        if (x >= f.x && x - f.x < f.width && y >= f.y && y - f.y < f.height) {
            return FramePlace{i, static_cast<uint16_t>(x - f.x), static_cast<uint16_t>(y - f.y)};
        }
    }
    return std::nullopt;
}

}  // namespace morvidex
