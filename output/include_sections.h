// The include file as a list of sections, in the order they are written: the header comment,
// the equates, the palette block, then for each block of pixel data its size line and its
// lines. What the sections hold is the same for every output format; a spelling
// (include_spelling.h) turns each into text.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "output/blocks/line_plan.h"
#include "palette/numbering.h"
#include "palette/palette.h"

namespace morvidex {

// The number of colours the picture uses; the file's start.
struct HeaderComment {
    std::string_view label;
    uint16_t coloursDetected = 0;
};

// Named values a program can use: LABEL followed by the name.
struct Equate {
    std::string_view name;  // "_width", say
    int32_t value = 0;
};

struct EquateBlock {
    std::string_view label;
    std::vector<Equate> equates;
};

struct PaletteLine {
    Rgb6 colour;
    uint16_t number = 0;  // the palette number the colour is written as
};

// The palette under LABEL: its lines, after a black entry on the label's line where
// `blackEntry`.
struct PaletteBlock {
    std::string_view label;
    bool blackEntry = false;
    std::vector<PaletteLine> lines;
};

// A block's width and height, under LABEL.
struct SizeLine {
    std::string_view label;
    uint16_t width = 0;
    uint16_t height = 0;
};

// A block's pixel data: the lines of its plan, numbered so.
struct PixelLines {
    const LinePlan* plan = nullptr;
    const Numbering* numbering = nullptr;
};

// The frames of a sheet under LABEL: their labels in order, and the bytes each frame's size
// and pixels take.
struct FrameTable {
    std::string_view label;
    std::vector<std::string_view> frames;
    std::vector<uint64_t> frameBytes;
    uint64_t at = 0;  // where the table starts in the raw bytes
};

// A block's pixel data in another form than rows of pixel numbers (a sprite's runs): its
// lines of values as they are written.
struct EncodedLines {
    const std::vector<std::vector<uint8_t>>* lines = nullptr;
};

// Assembler lines: a compiled sprite's procedure, and the table of a sheet's. Each line ends
// in "\n"; the spelling writes its own line end in its place.
struct CodeLines {
    std::string_view text;
};

// Words a program indexes by frame number, under LABEL followed by the name: each frame's
// place in its cell, its duration.
struct WordTable {
    std::string_view label;
    std::string_view name;  // "_offsets", say
    std::vector<uint16_t> words;
};

// A level's map under LABEL_map: each cell's tile number, a line a map row (bytes, or words
// where `words`).
struct TileMapLines {
    std::string_view label;
    uint16_t width = 0;
    bool words = false;
    const std::vector<uint16_t>* entries = nullptr;
    uint16_t height = 0;
    bool alone = false;  // the include holds the map alone (its tiles are in a file of their own)
    // The entries' bytes packed (--pack), a line of values at a time; none where unpacked.
    const std::vector<std::vector<uint8_t>>* packed = nullptr;
};

// The end of a block's pixel data, and of the file (which a sheet's frames name again).
struct BlockEnd {
    uint64_t pixels = 0;
};
struct FileEnd {
    std::string_view label;
    std::vector<FrameTable> tables;  // the frames' tables: a sheet's, and its mirror's
    // Each frame's width and height, where the frames' sizes differ (frame data): a C header
    // lists them for a program to loop over.
    std::vector<std::pair<uint16_t, uint16_t>> frameSizes = {};
};

using IncludeSection =
    std::variant<HeaderComment, EquateBlock, PaletteBlock, FrameTable, SizeLine, PixelLines,
                 EncodedLines, CodeLines, WordTable, TileMapLines, BlockEnd, FileEnd>;

}  // namespace morvidex
