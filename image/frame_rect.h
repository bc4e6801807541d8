// The frames of a sprite sheet: rectangles of the picture as it is shown (x from the left,
// y from the top), cut by a grid or read from a sheet's frame data, in the order the game
// numbers them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/outcome.h"
#include "image/colour_key.h"
#include "image/picture.h"

namespace morvidex {

// A frame: its top-left in the sheet and its size as shown. A frame stored `rotated` (turned a
// quarter clockwise, as texture packers store frames to pack them tighter) takes `height`
// columns and `width` rows of the sheet from its top-left; its rows as shown are the sheet's
// columns, the last of them first, each read downwards.
struct FrameRect {
    uint16_t x = 0;
    uint16_t y = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    bool rotated = false;

    // The columns and rows it takes in the sheet.
    uint16_t sheetWidth() const { return rotated ? height : width; }
    uint16_t sheetHeight() const { return rotated ? width : height; }

    friend bool operator==(const FrameRect&, const FrameRect&) = default;
};

// The most frames a sheet may have: a table of frames is indexed by a 16-bit number.
inline constexpr size_t kMostFrames = 65535;

// The picture cut into frames of `width` x `height`, left to right, then top to bottom.
// `count` takes the first so many; without it, trailing frames whose pixels are all
// transparent (flagged, or of the key colour) are left out. The failure when the picture's
// size is not a multiple of the frame's, or the count passes the frames there are.
Outcome<std::vector<FrameRect>> gridFrames(const Picture& picture, uint16_t width, uint16_t height,
                                           std::optional<uint32_t> count,
                                           std::optional<ColourKey> transparentKey);

// Every frame inside the picture; the failure names the first that is not (by `names`, one a
// frame, as the frame data calls them).
std::optional<Failure> checkFramesInside(const Picture& picture, std::span<const FrameRect> frames,
                                         std::span<const std::string> names);

// Where a place of the picture lies among the frames: the first frame holding it, and the
// place within that frame; none where no frame holds it.
struct FramePlace {
    size_t frame = 0;
    uint16_t x = 0;
    uint16_t y = 0;
};
std::optional<FramePlace> framePlaceOf(std::span<const FrameRect> frames, uint16_t x, uint16_t y);

}  // namespace morvidex
