// The texts of the warnings a conversion can give, without prefix or line end.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "image/colour_fusion.h"
#include "image/frame_rect.h"
#include "image/rgb6.h"
#include "palette/palette_match.h"

namespace morvidex {

// A label derived from the file name that no assembler takes.
std::string labelWarning(std::string_view label);

// The same for a C header: a name that is no C identifier, or a keyword.
std::string cLabelWarning(std::string_view label);

// Distinct colours that give the same VGA colour; a sheet's place named by its frame.
std::string fusionWarning(const ColourFusion& fusion, std::span<const FrameRect> frames = {});

// The first pixel whose colour a given palette lacks: a failure, not a warning.
std::string notInPaletteMessage(const PaletteMatch& match, std::string_view input,
                                std::string_view palette, std::span<const FrameRect> frames = {});

// Pixels that took the nearest palette entry.
std::string nearestWarning(const PaletteMatch& match, std::string_view palette);

// The same when the pixels are dithered over the palette's entries instead.
std::string ditheredWarning(const PaletteMatch& match, std::string_view palette);

// Opaque pixels whose alpha was below 255.
std::string translucentWarning(uint64_t pixels);

// Opaque black and transparent pixels both written 0 in the default mode.
std::string blackAndTransparentWarning();

// More colours than the numbers from the offset to 255 hold: a failure, not a warning.
// Opaque pixels of a palette's entry that the transparent number writes.
std::string transparentNumberWarning(unsigned number, Rgb6 colour);

std::string tooManyColoursMessage(uint64_t colours, unsigned offset);

// Palette entries in use whose numbers pass 255: a failure too.
std::string paletteNumbersMessage(size_t largest, unsigned offset);

}  // namespace morvidex
