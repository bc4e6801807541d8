// The include file of an analysed image: its sections (colour count, equates, palette block,
// size line and pixel lines) built from the image and the options, then written in order.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "common/outcome.h"
#include "image/analysed_image.h"
#include "image/colour_cycle.h"
#include "image/frame_data.h"
#include "image/frame_rect.h"
#include "output/blocks/block_encoder.h"
#include "output/blocks/line_plan.h"
#include "output/byte_sink.h"
#include "pack/pack_format.h"
#include "palette/palette.h"
#include "palette/palette_index.h"
#include "tiles/tile_set.h"

namespace morvidex {

// The spellings of the include: assembler text, a C header, or the raw bytes.
enum class OutputFormat { Asm, C, Bin };

// How an assembler include writes its equates: NAME equ V, which NASM, YASM, MASM and TASM
// read, or fasm's NAME = V, which fasm resolves in any order.
enum class AsmSyntax { Nasm, Fasm };

// Whether a name can stem the labels of this format: an assembler name for the include and
// the raw bytes (whose palette may still be an include), a C name for the header.
bool isLabelFor(OutputFormat format, std::string_view name);

// The pixels numbered by a palette: entry k as first + k, the block listing every entry in
// order. Transparent pixels take transparentNumber, and the header counts coloursUsed.
struct ByPalette {
    const Palette& palette;
    const PaletteIndex& index;  // the palette's 6-bit colour index
    uint16_t first = 0;
    uint8_t transparentNumber = 0;
    uint16_t coloursUsed = 0;
};

struct IncludeOptions {
    uint8_t indexOffset = 1;  // added to every palette position
    std::string_view label;   // the stem of both labels
    bool equates = false;     // LABEL_width, _height, _colours and _first as equ lines
    bool noPalette = false;   // leave the palette block out
    std::optional<ColourKey> transparentKey = {};  // pixels of this colour are transparent
    bool blackIsColour = false;  // opaque black is a colour of the table, 0 transparent only

    // Palette modes: the pixels numbered by a palette (none: by the image's own table).
    std::optional<ByPalette> byPalette = {};

    OutputFormat format = OutputFormat::Asm;
    AsmSyntax syntax = AsmSyntax::Nasm;  // Asm: how the equates are written

    // A sheet's frames, each a block of its own under LABEL_k after a table of them under
    // LABEL (none: the picture is one block). The equates give the frames' count and their
    // size: each frame's own where `frameSizes`, else the first's (all alike in a grid).
    std::span<const FrameRect> frames = {};
    bool frameSizes = false;
    // From frame data, where every frame has them: each frame's place in its untrimmed cell,
    // written as LABEL_offsets (x, y a frame) and equates, and its duration (LABEL_durations).
    std::span<const FrameCell> frameCells = {};
    std::span<const uint16_t> frameDurations = {};
    // Named runs of frames (animations), as equates: LABEL_TAG_first, _last and _direction.
    std::span<const FrameTag> frameTags = {};
    // Named rectangles and their pivots: LABEL_SLICE_x, _y, _w, _h (_pivot_x, _pivot_y) of the
    // first key as equates; where the keys differ, LABEL_SLICE_bounds (x, y, w, h a frame) and
    // LABEL_SLICE_pivots (x, y a frame).
    std::span<const FrameSlice> frameSlices = {};
    // Named lists of frames (TexturePacker's animations): LABEL_ANIM_count as an equate, and
    // LABEL_ANIM_frames, the frames' numbers in the order they play.
    std::span<const FrameAnimation> frameAnimations = {};
    // Colour-cycling ranges (a painting program's, or --cycle's): LABEL_cycles and each
    // range's LABEL_cycleK_first, _last, _rate, _ms and _reverse among the equates, and
    // LABEL_cycle_table (the count, then first, last, ms and reverse a range) after the data.
    std::span<const CycleRange> cycles = {};
    // A level cut into tiles: the frames are its tiles, and its map follows them (LABEL_map,
    // with LABEL_tiles, _map_width and _map_height among the equates in place of _frames).
    const TileSet* tileSet = nullptr;
    // The include holds the map alone, its tiles written elsewhere (one tile set for many
    // levels): LABEL_width and _height are the tiles' size, and no blocks are written.
    bool mapAlone = false;
    // The frames are a tile set's tiles, written alone: LABEL_tiles counts them.
    bool tilesAlone = false;
    // Maps of the tiles, each after them as LABEL_NAME_map with LABEL_NAME_map_width and
    // _map_height among the equates (the layers of a map made in Tiled).
    std::span<const TileLayer> tileLayers = {};
    // Each trimmed frame padded back to its cell (frameCells), with no offsets written.
    bool untrim = false;
    // Every block written again mirrored left to right, under LABEL_mirror: the picture's, or
    // the frames' table and each frame's (LABEL_mirror_k), with LABEL_mirror_offsets.
    bool mirror = false;

    // Each block's pixels plane by plane, for Mode X; the equates give the bytes a plane
    // takes (LABEL_plane_bytes, or LABEL_planeP_bytes where the planes differ).
    bool planar = false;

    SpriteForm sprite = SpriteForm::Rows;
    Cpu cpu = Cpu::I8086;                 // what a compiled sprite may use
    std::optional<PackFormat> pack = {};  // each block's rows or runs packed so
};

// How frame k is written: mirrored or not, and padded to its cell where `untrim`.
FrameShape frameShapeOf(const IncludeOptions& options, size_t k, bool mirrored);

// How the include numbers the pixels: by the image's own table or by the given palette.
Numbering includeNumbering(const AnalysedImage& analysed, const IncludeOptions& options);

// A level's map as raw bytes, NAME.map: its width and height as words, then each cell's entry
// row by row, a byte each or, where the include's map is words, a little-endian word each
// (those bytes packed, with `pack`); the failure where a byte did not reach the sink.
std::optional<Failure> writeTileMap(ByteSink& sink, const TileSet& tiles,
                                    std::optional<PackFormat> pack = {});

// The DAC as the include sets it: its palette block's entries at their numbers (those that
// fit 0 to 255), every other entry black.
Palette dacOf(const AnalysedImage& analysed, const IncludeOptions& options);

// The most bytes of compiled code an include may hold.
inline constexpr uint64_t kMostCodeBytes = 65536;

// Writes the include file of an analysed image into the sink; the failure where its code
// would not fit a segment (nothing is written then) or a byte did not reach the sink.
std::optional<Failure> writeIncludeFile(ByteSink& sink, const AnalysedImage& analysed,
                                        const IncludeOptions& options);

}  // namespace morvidex
