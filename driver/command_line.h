// The command line: morvidex [-a#] [options] file...
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/outcome.h"
#include "image/colour_cycle.h"
#include "output/write_include_file.h"
#include "pack/pack_format.h"
#include "palette/colour_mapping.h"
#include "palette/palette_file.h"
#include "platform/standard_stream.h"
#include "tiles/tile_set.h"

namespace morvidex {

// How the pixels are numbered: by each picture's own colours (the default), by a given palette
// with its choice for colours it lacks, or by one palette shared by every input.
struct OwnColoursMode {};
enum class Lacking {
    Refuse,   // a colour the palette lacks refuses the input
    Nearest,  // --nearest: it takes the nearest entry
    Extend,   // --extend: it takes the palette's next free entry
};
struct GivenPaletteMode {
    std::string file;  // --palette
    Lacking lacking = Lacking::Refuse;
};
struct SharedPaletteMode {};  // --shared-palette
using PaletteMode = std::variant<OwnColoursMode, GivenPaletteMode, SharedPaletteMode>;

// The form each block's pixels take (--sprite, with --cpu for compiled code); Mode X planes
// (--planar) are a layout of any of them.
struct RowsForm {};
struct RunsForm {};
struct CompiledForm {
    Cpu cpu = Cpu::I8086;
};
using BlockForm = std::variant<RowsForm, RunsForm, CompiledForm>;

struct CommandLineOptions {
    std::vector<std::string> inputNames;      // every word that is not a switch or an option value
    uint8_t indexOffset = 1;                  // -a#, added to every palette position written
    bool help = false;                        // --help
    bool version = false;                     // --version
    std::optional<OutputTarget> output;       // --output, -o: the include file or standard output
    std::optional<std::string> outputDir;     // --output-dir: where the include files go
    std::optional<std::string> label;         // --label: the labels' stem
    bool equates = false;                     // --equates: width, height, colours, first as equ
    bool fatalWarnings = false;               // --fatal-warnings
    std::optional<std::string> depfile;       // --depfile: a make rule for the output
    bool phonyTargets = false;                // --phony-targets: an empty rule for each input
    std::optional<PackFormat> pack;           // --pack: each block's bytes packed so
    bool offsetGiven = false;                 // -a# was given (palette modes default to 0)
    bool indexed = false;                     // --indexed: each pixel numbered by its index
    PaletteMode paletteMode;                  // --palette, --nearest, --extend, --shared-palette
    std::optional<std::string> writePalette;  // --write-palette: the palette the run used
    std::optional<PaletteFormat> paletteFormat;  // --palette-format
    bool noPalette = false;                      // --no-palette: no palette block in includes
    std::optional<uint32_t> transparent;         // --transparent: 0xRRGGBB of the key colour
    std::optional<uint8_t> transparentIndex;     // --transparent-index: its number
    std::vector<CycleRange> cycles;              // --cycle, each: entries a game rotates
    std::vector<std::pair<uint8_t, uint8_t>> reserved;  // --reserve, each: numbers kept out
    OutputFormat format = OutputFormat::Asm;            // --format: asm, c or bin
    std::optional<AsmSyntax> syntax;                    // --syntax: nasm or fasm, with asm
    std::optional<uint16_t> colours;  // --colours: reduce to at most this many entries
    std::optional<Dither> dither;     // --dither: how the mapping spreads its error
    uint8_t alphaThreshold = kDefaultAlphaThreshold;  // --alpha-threshold: below it, transparent
    bool alphaThresholdGiven = false;  // --alpha-threshold was given: a choice, not a default
    bool opaqueBlack = false;          // --opaque-black: black is a colour of the default mode
    std::optional<std::pair<uint16_t, uint16_t>> frames;  // --frames: a grid's frame size
    std::optional<uint32_t> frameCount;                   // --frame-count: the first K frames
    std::optional<std::string> framesFrom;  // --frames-from: a sheet's JSON frame data
    // --frames-from=auto: each input's frame data is BASE.json beside it.
    bool framesBeside() const { return framesFrom == "auto"; }
    // --tiles: the level cut into tiles of W x H, each distinct one kept, and a map.
    std::optional<std::pair<uint16_t, uint16_t>> tiles;
    TileFlips tileFlips = TileFlips::None;  // --tile-flips: mirrors that count as one tile
    bool tileFlipsGiven = false;
    bool emptyTile = false;  // --empty-tile: tile 0 is the wholly transparent tile
    // --write-tiles: one tile set for every level, written there (a PNG where FILE ends in
    // .png); each level's include holds its map alone.
    std::optional<std::string> writeTiles;
    // --tileset: a given tile set, a picture of its tiles row by row, whose numbers are kept.
    std::optional<std::string> tileset;
    bool tilesUsed = false;      // --tiles-used: a Tiled map's unused tiles left out
    bool untrim = false;         // --untrim: trimmed frames padded back to their cells
    bool mirror = false;         // --mirror: each block mirrored left to right as well
    bool fullNames = false;      // --full-names: the whole name but its extension
    bool keepUnchanged = false;  // --keep-unchanged: an output of the same bytes is left as it is
    BlockForm blockForm;         // --sprite, --cpu
    bool planar = false;         // --planar: each block plane by plane, for Mode X

    // The given palette, where there is one.
    const GivenPaletteMode* givenPalette() const {
        return std::get_if<GivenPaletteMode>(&paletteMode);
    }
    bool sharedPalette() const { return std::holds_alternative<SharedPaletteMode>(paletteMode); }
    bool nearest() const { return givenPalette() && givenPalette()->lacking == Lacking::Nearest; }
    bool extend() const { return givenPalette() && givenPalette()->lacking == Lacking::Extend; }
    // The sprite form of the include's blocks, and the instructions compiled code may use.
    SpriteForm sprite() const;
    Cpu cpu() const;
};

// Long options begin with "--" and take a value as "--name=value" or "--name value"; "-o FILE"
// is "--output=FILE". Of the other words, one beginning with '-', or with '/' when it holds no
// further '/' (so an absolute path is a file name), is a switch, and "-" alone names standard
// input. The a switch is the first switch word beginning "/a", else the first beginning "-a";
// its value, the rest of the word up to a blank, goes through parseOffsetSwitch. Other switches
// are ignored.
// The options, or the one-line reason they cannot be followed (an unknown or malformed option,
// a missing or bad value, options that cannot go together).
Outcome<CommandLineOptions> parseCommandLine(std::span<const std::string_view> words);

// The switch value read as hexadecimal-style digit groups, of which the last three count as
// decimal digits: "5" gives 5, "300" gives 44 (300 mod 256), "1234" gives 234, "" gives 0.
uint8_t parseOffsetSwitch(std::string_view text);

// The option lines --help prints after the usage text, CR LF after each.
std::string_view optionHelp();

}  // namespace morvidex
