// The frame data a sprite editor or packer writes beside its sheet (Aseprite, TexturePacker
// and others): JSON whose "frames" is an array of entries, or an object of entries by name,
// each with "frame": {"x", "y", "w", "h"} and, where a packer turned the frame a quarter
// clockwise to store it, "rotated": true (w and h are then the frame's as shown); a trimmed
// frame's place in its cell ("spriteSourceSize": {"x", "y"}, "sourceSize": {"w", "h"}) and
// its "duration" in milliseconds are kept where every frame has them; the frames in the file's
// order. Aseprite's tags and slices ("meta") and TexturePacker's animation lists are read too.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/outcome.h"
#include "image/frame_rect.h"

namespace morvidex {

// Where a trimmed frame stood before its empty border was cut away: its top-left within its
// cell ("spriteSourceSize"), and the cell's size ("sourceSize").
struct FrameCell {
    uint16_t x = 0;
    uint16_t y = 0;
    uint16_t width = 0;
    uint16_t height = 0;

    friend bool operator==(const FrameCell&, const FrameCell&) = default;
};

// A named run of frames, as Aseprite's "frameTags" give an animation: its first and last
// frame and the way it plays.
struct FrameTag {
    std::string name;  // as a label: letters, digits and _ (any other byte made _)
    uint16_t first = 0;
    uint16_t last = 0;
    // 0 forward, 1 reverse, 2 ping-pong, 3 ping-pong starting backwards.
    uint8_t direction = 0;

    friend bool operator==(const FrameTag&, const FrameTag&) = default;
};

// A named rectangle of the frames (a hitbox, say), as Aseprite's "slices" give it, with its
// pivot where it has one: each key holds from its frame on, until the next key's frame.
struct SliceKey {
    uint16_t frame = 0;
    uint16_t x = 0;
    uint16_t y = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    bool hasPivot = false;
    uint16_t pivotX = 0;
    uint16_t pivotY = 0;

    friend bool operator==(const SliceKey&, const SliceKey&) = default;
};
struct FrameSlice {
    std::string name;            // as a label, as a tag's is
    std::vector<SliceKey> keys;  // in the order of their frames
};

// A named list of frames, as TexturePacker's "animations" give one: the frames in the order
// they play, each by its number.
struct FrameAnimation {
    std::string name;  // as a label, as a tag's is
    std::vector<uint16_t> frames;

    friend bool operator==(const FrameAnimation&, const FrameAnimation&) = default;
};

struct FrameData {
    std::vector<FrameRect> frames;
    std::vector<std::string> names;  // each frame as the file calls it: its name, or "#k"
    // Each frame's cell, where the file gives every frame one (else none).
    std::vector<FrameCell> cells;
    // Each frame's time on screen in milliseconds ("duration"), where the file gives every
    // frame one (else none).
    std::vector<uint16_t> durations;
    std::vector<FrameTag> tags;      // "meta": {"frameTags": [...]}, in the file's order
    std::vector<FrameSlice> slices;  // "meta": {"slices": [...]}, in the file's order
    // "animations": {"NAME": ["frame name", ...], ...}, in the file's order.
    std::vector<FrameAnimation> animations;
};

// A name made part of a label: every byte that is not a letter, digit or _ made _.
std::string labelPartOf(std::string name);

// The frames, or what is wrong with the file (naming the entry where one is at fault).
Outcome<FrameData> readFrameData(std::span<const uint8_t> bytes);

}  // namespace morvidex
