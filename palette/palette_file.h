// Palette files read and written: the raw VGA file (3 x N bytes of 6-bit values, as DOS
// programs load it), JASC-PAL text, GIMP .gpl, Photoshop .act, an include holding just a
// labelled palette block, and (read only) the colour map of a TGA or the PLTE of an indexed PNG.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/outcome.h"
#include "palette/palette.h"

namespace morvidex {

enum class PaletteFormat { Vga, Jasc, Gimp, Act, Asm };

// The file name extension of an include file, which may hold just a palette block.
inline constexpr std::string_view kIncludeExtension = ".inc";

struct PaletteFormatName {
    std::string_view name;
    PaletteFormat format;
};

// The formats by the names --palette-format takes, in the order they are listed.
std::span<const PaletteFormatName> paletteFormatNames();

// The format named by --palette-format's value, or none.
std::optional<PaletteFormat> paletteFormatNamed(std::string_view name);

// The format a file name's extension asks for: .gpl gimp, .act act, .inc or .asm asm,
// anything else the raw VGA file.
PaletteFormat paletteFormatForName(std::string_view fileName);

// The palette, or what keeps the file from being one (the message says what is wrong).
using PaletteRead = Outcome<Palette>;

// How many bytes a palette file starting with `head` can need: an image's bound for a PNG or
// a TGA (by its name), and 1 MiB for any other, far past a palette of 256 entries in any of
// the text formats.
uint64_t paletteFileBound(std::span<const uint8_t> head, std::string_view fileName);

// Recognises the format by content, and by the name's extension where content cannot tell
// (a 768-byte file of values up to 63 is a raw VGA file unless it is named .act).
PaletteRead readPaletteFile(std::span<const uint8_t> bytes, std::string_view fileName);

// The format a palette file was read as, where it is one the converter writes (a TGA's
// colour map or a PNG's palette is not): so that a palette written back keeps its format.
std::optional<PaletteFormat> writableFormatOf(std::span<const uint8_t> bytes,
                                              std::string_view fileName);

// The palette in the format. The raw VGA and .act files hold all 256 DAC entries, so the
// palette should; `label` names the block of an include.
std::string formatPaletteFile(const Palette& palette, PaletteFormat format, std::string_view label);

}  // namespace morvidex
