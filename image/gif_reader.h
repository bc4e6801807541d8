// GIF files read through giflib: 87a and 89a, global and local colour tables, interlaced
// images, the transparent index of each graphic control extension. An animated GIF's images
// are composed on its logical screen as a viewer shows them (each image's disposal undone
// before the next is drawn), one frame each.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "image/colour_key.h"
#include "image/image_error.h"
#include "image/picture.h"

namespace morvidex {

// Whether the bytes start as a GIF file does ("GIF87a" or "GIF89a").
bool isGif(std::span<const uint8_t> head);

// The most bytes a GIF file starting with `head` can need: its logical screen's pixels at
// worst in LZW codes of 12 bits, for up to 1,024 images, and 16 MiB besides.
uint64_t gifFileBound(std::span<const uint8_t> head);

// The logical screen of a still GIF; an animated one's frames stacked top to bottom, with
// their delays (`frameHeight`, `frameDurations`). Pixels no image covers, and those of a
// transparent index, are transparent. The picture's own indices are kept, in the first
// image's table, where every index drawn has there the colour its own image's table gives it.
// The active colour-cycling ranges GrafX2 stores in an application extension ("CRNG",
// version "1.0": 6 bytes a range, as a CRNG chunk past its pad) are the picture's.
ImageError readGif(std::span<const uint8_t> file, Picture& picture);

// The first image's colour table (its own, else the global one), in order.
ImageError readGifPalette(std::span<const uint8_t> file, std::vector<ColourKey>& entries,
                          uint16_t& firstIndex);

}  // namespace morvidex
