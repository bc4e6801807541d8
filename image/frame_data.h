// The frame data a sprite editor or packer writes beside its sheet (Aseprite, TexturePacker
// and others): JSON whose "frames" is an array of entries, or an object of entries by name,
// each with "frame": {"x", "y", "w", "h"} and, where a packer turned the frame a quarter
// clockwise to store it, "rotated": true (w and h are then the frame's as shown); the frames in
// the file's order.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/outcome.h"
#include "image/frame_rect.h"

namespace morvidex {

struct FrameData {
    std::vector<FrameRect> frames;
    std::vector<std::string> names;  // each frame as the file calls it: its name, or "#k"
};

// The frames, or what is wrong with the file (naming the entry where one is at fault).
Outcome<FrameData> readFrameData(std::span<const uint8_t> bytes);

}  // namespace morvidex
