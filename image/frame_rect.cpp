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
                row.transparent != nullptr && row.transparent[i * row.flagStep()] != 0;
            if (!flagged && row.keyAt(i) != transparentKey) {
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
    const uint32_t columns = picture.width / width;
    const uint64_t total = uint64_t{columns} * (picture.height / height);
    const auto frameAt = [&](uint64_t k) {
        return FrameRect{static_cast<uint16_t>(k % columns * width),
                         static_cast<uint16_t>(k / columns * height), width, height};
    };
    if (count && *count > total) {
        return Failure{"The sheet holds " + std::to_string(total) + " frames of " +
                           sizeText(width, height) + ", not " + std::to_string(*count),
                       {}};
    }
    // The frames kept: the first `count`, else all but the wholly transparent ones at the end;
    // counted before any is made, so a sheet of too many takes no memory for them.
    uint64_t kept = count ? *count : total;
    if (!count) {
        while (kept > 0 && whollyTransparent(picture, frameAt(kept - 1), transparentKey)) {
            --kept;
        }
    }
    if (kept > kMostFrames) {
        return Failure{"The sheet holds " + std::to_string(kept) + " frames of " +
                           sizeText(width, height) + ", more than the " +
                           std::to_string(kMostFrames) +
                           " a table of frames can index; cut it into larger frames, or take "
                           "the first ones with --frame-count",
                       {}};
    }
    std::vector<FrameRect> frames;
    frames.reserve(static_cast<size_t>(kept));
    for (uint64_t k = 0; k < kept; ++k) {
        frames.push_back(frameAt(k));
    }
    return frames;
}

std::optional<Failure> checkFramesInside(const Picture& picture, std::span<const FrameRect> frames,
                                         std::span<const std::string> names) {
    for (size_t i = 0; i < frames.size(); ++i) {
        const FrameRect& f = frames[i];
        if (uint32_t{f.x} + f.sheetWidth() > picture.width ||
            uint32_t{f.y} + f.sheetHeight() > picture.height) {
            return Failure{"The frame " + names[i] + " (" +
                               sizeText(f.sheetWidth(), f.sheetHeight()) +
                               (f.rotated ? " turned" : "") + " at " + std::to_string(f.x) + "," +
                               std::to_string(f.y) + ") lies outside the sheet of " +
                               sizeText(picture.width, picture.height) + " pixels",
                           {}};
        }
    }
    return std::nullopt;
}

std::optional<FramePlace> framePlaceOf(std::span<const FrameRect> frames, uint16_t x, uint16_t y) {
    for (size_t i = 0; i < frames.size(); ++i) {
        const FrameRect& f = frames[i];
        if (x >= f.x && x - f.x < f.sheetWidth() && y >= f.y && y - f.y < f.sheetHeight()) {
            const auto sx = static_cast<uint16_t>(x - f.x);
            const auto sy = static_cast<uint16_t>(y - f.y);
            // A turned frame's column sx is its row height - 1 - sx as shown.
            return f.rotated ? FramePlace{i, sy, static_cast<uint16_t>(f.height - 1 - sx)}
                             : FramePlace{i, sx, sy};
        }
    }
    return std::nullopt;
}

}  // namespace morvidex
