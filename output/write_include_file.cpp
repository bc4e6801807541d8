// The include file's layout.
#include "output/write_include_file.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/joined.h"
#include "output/blocks/block_encoder.h"
#include "output/blocks/compiled_sprite.h"
#include "output/blocks/packed_block.h"
#include "output/blocks/pixel_block.h"
#include "output/include_sections.h"
#include "output/include_writer.h"
#include "output/spelling/assembler_names.h"
#include "output/spelling/assembler_spelling.h"
#include "output/spelling/binary_spelling.h"
#include "output/spelling/c_names.h"
#include "output/spelling/c_spelling.h"
#include "pack/pack_format.h"

namespace morvidex {

namespace {

// How the pixels are numbered: by the image's own table, or by the given palette.
Numbering numberingOf(const ColourTable& table, const IncludeOptions& options) {
    if (const auto& by = options.byPalette) {
        return {GivenPalette{by->index, by->first}, options.transparentKey, by->transparentNumber,
                true};
    }
    // Where opaque black is a colour, transparent pixels are told by their flags.
    return {OwnColours{table, options.indexOffset, options.blackIsColour}, options.transparentKey,
            0, options.blackIsColour};
}

// The bytes each plane of a block takes, as equates: one for all four planes where they are
// alike, else one a plane; for each frame where the frames' sizes differ.
void addPlaneEquates(EquateBlock& equates, std::deque<std::string>& texts,
                     const IncludeOptions& options, const Picture& image) {
    const FrameRect whole{0, 0, image.width, image.height};
    const std::span<const FrameRect> blocks =
        options.frames.empty() ? std::span<const FrameRect>(&whole, 1) : options.frames;
    const size_t count = options.frameSizes ? blocks.size() : 1;
    for (size_t k = 0; k < count; ++k) {
        const FrameShape shape = frameShapeOf(options, k, false);
        const uint16_t width = LinePlan::shownWidth(blocks[k], shape);
        const uint16_t height = LinePlan::shownHeight(blocks[k], shape);
        const std::string stem = options.frameSizes ? joined({"_", std::to_string(k)}) : "";
        const bool alike = width % 4 == 0;
        for (uint16_t p = 0; p < (alike ? 1 : 4); ++p) {
            const int32_t bytes = LinePlan::planeColumns(width, p) * height;
            const std::string name =
                stem + (alike ? "_plane_bytes" : "_plane" + std::to_string(p) + "_bytes");
            equates.equates.push_back({texts.emplace_back(name), bytes});
        }
    }
}

// The sections of an include, with the plans and the texts they refer to.
struct IncludeLayout {
    std::vector<IncludeSection> sections;
    std::deque<LinePlan> plans;  // a block's each: the picture's, or each frame's
    EncoderStore encoded;        // what the blocks' sections refer to
    std::optional<Numbering> numbering;
    uint64_t codeBytes = 0;  // what the compiled code assembles to
    // The packed block that unpacks to the most bytes: its label and that count.
    std::string_view largestLabel;
    uint64_t largestUnpacked = 0;
    std::deque<std::string> texts;  // labels and equate names made for the frames
};

// A trimmed frame's left edge within its cell once both are mirrored.
uint16_t mirroredX(const FrameCell& cell, const FrameRect& frame) {
    return static_cast<uint16_t>(cell.width - cell.x - frame.width);
}

// What frame data tells of the frames beyond their rectangles, for `label`'s sheet: each
// frame's place in its cell, its duration, the tags and the slices, as word tables after the
// frames (in `sections`) and as `equates`, which the caller writes where there are equates.
void addFrameFacts(std::vector<IncludeSection>& sections, std::vector<Equate>& equates,
                   std::deque<std::string>& texts, std::string_view label,
                   const IncludeOptions& options) {
    // Each frame's place in its cell and its duration, words a program indexes by frame number;
    // the cells' size and each place as equates too.
    if (!options.frameCells.empty() && !options.untrim) {
        WordTable offsets{label, "_offsets", {}};
        WordTable mirrored{label, "_mirror_offsets", {}};
        for (size_t k = 0; k < options.frameCells.size(); ++k) {
            const FrameCell& cell = options.frameCells[k];
            offsets.words.insert(offsets.words.end(), {cell.x, cell.y});
            mirrored.words.insert(mirrored.words.end(),
                                  {mirroredX(cell, options.frames[k]), cell.y});
        }
        sections.push_back(std::move(offsets));
        if (options.mirror) {
            sections.push_back(std::move(mirrored));
        }
        {
            const FrameCell& first = options.frameCells.front();
            const bool alike = std::all_of(
                options.frameCells.begin(), options.frameCells.end(), [&](const FrameCell& c) {
                    return c.width == first.width && c.height == first.height;
                });
            for (size_t k = 0; k < options.frameCells.size(); ++k) {
                const FrameCell& cell = options.frameCells[k];
                const std::string stem = joined({"_", std::to_string(k)});
                equates.push_back({texts.emplace_back(stem + "_x"), cell.x});
                equates.push_back({texts.emplace_back(stem + "_y"), cell.y});
                if (options.mirror) {
                    const std::string mirror = joined({"_mirror", stem});
                    equates.push_back(
                        {texts.emplace_back(mirror + "_x"), mirroredX(cell, options.frames[k])});
                    equates.push_back({texts.emplace_back(mirror + "_y"), cell.y});
                }
                if (!alike) {
                    equates.push_back({texts.emplace_back(stem + "_cell_width"), cell.width});
                    equates.push_back({texts.emplace_back(stem + "_cell_height"), cell.height});
                }
            }
            if (alike) {
                equates.push_back({"_cell_width", first.width});
                equates.push_back({"_cell_height", first.height});
            }
        }
    }
    for (const FrameTag& tag : options.frameTags) {
        const std::string stem = joined({"_", tag.name});
        equates.push_back({texts.emplace_back(stem + "_first"), tag.first});
        equates.push_back({texts.emplace_back(stem + "_last"), tag.last});
        equates.push_back({texts.emplace_back(stem + "_direction"), tag.direction});
    }
    for (const FrameSlice& slice : options.frameSlices) {
        const std::string stem = joined({"_", slice.name});
        const SliceKey& first = slice.keys.front();
        {
            for (const auto& [name, value] : std::vector<std::pair<const char*, uint16_t>>{
                     {"_x", first.x}, {"_y", first.y}, {"_w", first.width}, {"_h", first.height}}) {
                equates.push_back({texts.emplace_back(stem + name), value});
            }
            if (first.hasPivot) {
                equates.push_back({texts.emplace_back(stem + "_pivot_x"), first.pivotX});
                equates.push_back({texts.emplace_back(stem + "_pivot_y"), first.pivotY});
            }
        }
        if (slice.keys.size() > 1) {
            // Frame k takes the last key at or before it (the first key before that).
            WordTable bounds{label, texts.emplace_back(stem + "_bounds"), {}};
            WordTable pivots{label, texts.emplace_back(stem + "_pivots"), {}};
            size_t key = 0;
            for (size_t k = 0; k < options.frames.size(); ++k) {
                while (key + 1 < slice.keys.size() && slice.keys[key + 1].frame <= k) {
                    ++key;
                }
                const SliceKey& at = slice.keys[key];
                bounds.words.insert(bounds.words.end(), {at.x, at.y, at.width, at.height});
                pivots.words.insert(pivots.words.end(), {at.pivotX, at.pivotY});
            }
            sections.push_back(std::move(bounds));
            if (first.hasPivot) {
                sections.push_back(std::move(pivots));
            }
        }
    }
    if (!options.frameDurations.empty()) {
        sections.push_back(WordTable{
            label, "_durations",
            std::vector<uint16_t>(options.frameDurations.begin(), options.frameDurations.end())});
    }
    for (const FrameAnimation& animation : options.frameAnimations) {
        const std::string stem = joined({"_", animation.name});
        equates.push_back(
            {texts.emplace_back(stem + "_count"), static_cast<int32_t>(animation.frames.size())});
        sections.push_back(
            WordTable{label, texts.emplace_back(stem + "_frames"), animation.frames});
    }
}

// The colour-cycling ranges: their equates, and their table as a word table after the data.
void addCycles(std::vector<IncludeSection>& sections, std::vector<IncludeSection>::size_type end,
               std::optional<size_t> equatesAt, std::deque<std::string>& texts,
               std::string_view label, std::span<const CycleRange> cycles) {
    if (cycles.empty()) {
        return;
    }
    std::vector<Equate> equates = {{"_cycles", static_cast<int32_t>(cycles.size())}};
    WordTable table{label, "_cycle_table", {static_cast<uint16_t>(cycles.size())}};
    for (size_t k = 0; k < cycles.size(); ++k) {
        const CycleRange& c = cycles[k];
        const std::string stem = "_cycle" + std::to_string(k);
        for (const auto& [name, value] : std::vector<std::pair<const char*, int32_t>>{
                 {"_first", c.first},
                 {"_last", c.last},
                 {"_rate", static_cast<int32_t>(c.rate)},
                 {"_ms", static_cast<int32_t>(c.milliseconds())},
                 {"_reverse", c.reverse ? 1 : 0}}) {
            equates.push_back({texts.emplace_back(stem + name), value});
        }
        table.words.insert(table.words.end(),
                           {c.first, c.last, static_cast<uint16_t>(c.milliseconds()),
                            static_cast<uint16_t>(c.reverse ? 1 : 0)});
    }
    if (equatesAt) {
        std::vector<Equate>& block = std::get<EquateBlock>(sections[*equatesAt]).equates;
        block.insert(block.end(), equates.begin(), equates.end());
    }
    sections.insert(sections.begin() + static_cast<ptrdiff_t>(end), std::move(table));
}

// The sections of an analysed image's include.
IncludeLayout includeLayout(const AnalysedImage& analysed, const IncludeOptions& options) {
    const ColourTable& table = analysed.table();
    const Picture& image = analysed.picture();
    const Palette* palette = options.byPalette ? &options.byPalette->palette : nullptr;
    const std::string_view label = options.label;
    IncludeLayout layout;
    std::vector<IncludeSection>& sections = layout.sections;
    std::deque<std::string>& texts = layout.texts;
    const std::span<const FrameRect> frames = options.frames;
    sections.push_back(
        HeaderComment{label, palette != nullptr ? options.byPalette->coloursUsed : table.count()});

    // The label's line takes the first colour line, or a black entry when the count is 255
    // (black then takes number 0 of a full 256-entry palette) or 0 (the label names data).
    // A given palette is listed as it is, black entries like the others.
    const bool blackEntry = palette == nullptr && (table.count() == 255 || table.count() == 0);
    // A C header always has its sizes and numbers; the raw bytes have none.
    if (options.format == OutputFormat::C ||
        (options.equates && options.format == OutputFormat::Asm)) {
        // The black entry stands one number below the first colour: with offset 0 that is -1,
        // which the DAC's write index, counting modulo 256, takes as 255.
        EquateBlock equates{label, {}};
        if (options.mapAlone) {
            equates.equates = {{"_width", options.tileSet->tileWidth},
                               {"_height", options.tileSet->tileHeight}};
        } else if (frames.empty()) {
            equates.equates = {{"_width", image.width}, {"_height", image.height}};
        } else if (!options.frameSizes) {
            const FrameShape shape = frameShapeOf(options, 0, false);
            equates.equates = {{"_width", LinePlan::shownWidth(frames[0], shape)},
                               {"_height", LinePlan::shownHeight(frames[0], shape)}};
        } else {
            for (size_t k = 0; k < frames.size(); ++k) {
                const FrameShape shape = frameShapeOf(options, k, false);
                const std::string stem = joined({"_", std::to_string(k)});
                equates.equates.push_back(
                    {texts.emplace_back(stem + "_width"), LinePlan::shownWidth(frames[k], shape)});
                equates.equates.push_back({texts.emplace_back(stem + "_height"),
                                           LinePlan::shownHeight(frames[k], shape)});
            }
        }
        if (palette != nullptr) {
            equates.equates.push_back({"_colours", static_cast<int32_t>(palette->entries.size())});
            equates.equates.push_back({"_first", options.byPalette->first});
        } else {
            equates.equates.push_back({"_colours", table.count() + (blackEntry ? 1 : 0)});
            equates.equates.push_back({"_first", options.indexOffset - (blackEntry ? 1 : 0)});
        }
        if (const TileSet* tiles = options.tileSet) {
            if (!options.mapAlone) {
                equates.equates.push_back({"_tiles", static_cast<int32_t>(frames.size())});
            }
            equates.equates.push_back({"_map_width", tiles->mapWidth});
            equates.equates.push_back({"_map_height", tiles->mapHeight});
        } else if (options.tilesAlone) {
            equates.equates.push_back({"_tiles", static_cast<int32_t>(frames.size())});
            for (const TileLayer& layer : options.tileLayers) {
                const std::string stem = joined({"_", layer.name});
                equates.equates.push_back(
                    {texts.emplace_back(stem + "_map_width"), layer.map.mapWidth});
                equates.equates.push_back(
                    {texts.emplace_back(stem + "_map_height"), layer.map.mapHeight});
            }
        } else if (!frames.empty()) {
            equates.equates.push_back({"_frames", static_cast<int32_t>(frames.size())});
        }
        // The bytes a plane takes, for rows alone: a plane's runs take as many bytes as its
        // pixels call for, and compiled code has no plane data.
        if (options.planar && options.sprite == SpriteForm::Rows) {
            addPlaneEquates(equates, texts, options, image);
        }
        sections.push_back(std::move(equates));
    }
    if (!options.noPalette && options.format != OutputFormat::Bin) {
        PaletteBlock block{label, blackEntry, {}};
        if (palette != nullptr) {
            for (size_t k = 0; k < palette->entries.size(); ++k) {
                block.lines.push_back(
                    {palette->entries[k], static_cast<uint16_t>(options.byPalette->first + k)});
            }
        } else {
            for (uint16_t p = 0; p < table.count(); ++p) {
                block.lines.push_back(
                    {rgb6Of(table.key(p)), static_cast<uint16_t>(options.indexOffset + p)});
            }
        }
        sections.push_back(std::move(block));
    }
    const Numbering& numbering = layout.numbering.emplace(numberingOf(table, options));
    // Packed blocks' sizes, as equates where there are equates: LABEL_packed and
    // LABEL_unpacked, or each frame's, after the others once the blocks are packed.
    std::optional<size_t> equatesAt;
    for (size_t i = 0; i < sections.size(); ++i) {
        if (std::holds_alternative<EquateBlock>(sections[i])) {
            equatesAt = i;
        }
    }
    std::vector<Equate> packSizes;
    uint64_t tableStart = 0;  // where the next frames' table starts in the raw bytes
    auto addPackEquates = [&] {
        if (equatesAt) {
            std::vector<Equate>& equates = std::get<EquateBlock>(sections[*equatesAt]).equates;
            equates.insert(equates.end(), packSizes.begin(), packSizes.end());
        }
    };
    // A block's data in the include's form, after its size line; the bytes it takes.
    auto addBlock = [&](const LinePlan& plan, std::string_view blockLabel) -> uint64_t {
        const BlockToEncode toEncode{plan, numbering, blockLabel};
        EncodedBlock block =
            options.pack ? encodePacked(options.sprite, toEncode, layout.encoded, *options.pack)
                         : encodeBlock(options.sprite, toEncode, layout.encoded, options.planar,
                                       options.cpu);
        if (options.pack) {
            if (block.unpackedBytes > layout.largestUnpacked) {
                layout.largestUnpacked = block.unpackedBytes;
                layout.largestLabel = blockLabel;
            }
            const std::string_view stem = blockLabel.substr(label.size());
            packSizes.push_back(
                {texts.emplace_back(joined({stem, "_packed"})), static_cast<int32_t>(block.bytes)});
            packSizes.push_back({texts.emplace_back(joined({stem, "_unpacked"})),
                                 static_cast<int32_t>(block.unpackedBytes)});
        }
        sections.insert(sections.end(), std::make_move_iterator(block.sections.begin()),
                        std::make_move_iterator(block.sections.end()));
        layout.codeBytes += block.codeBytes;
        return block.bytes;
    };
    // A map after the tiles (or alone), under `mapLabel`: its entries, or packed their bytes,
    // with the packed and unpacked sizes among the equates.
    auto addMap = [&](std::string_view mapLabel, const TileSet& tiles, bool alone) {
        TileMapLines lines{mapLabel,   tiles.mapWidth,  tiles.wordEntries(),
                           &tiles.map, tiles.mapHeight, alone};
        if (options.pack) {
            const std::vector<uint8_t> unpacked = tiles.entryBytes();
            const std::vector<uint8_t> packed = packBytes(*options.pack, unpacked);
            std::vector<std::vector<uint8_t>>& packedLines = layout.encoded.runs.emplace_back();
            for (size_t at = 0; at < packed.size(); at += 16) {
                packedLines.emplace_back(
                    packed.begin() + static_cast<ptrdiff_t>(at),
                    packed.begin() + static_cast<ptrdiff_t>(std::min(packed.size(), at + 16)));
            }
            lines.packed = &packedLines;
            const std::string stem(mapLabel.substr(label.size()));
            packSizes.push_back(
                {texts.emplace_back(stem + "_map_packed"), static_cast<int32_t>(packed.size())});
            packSizes.push_back({texts.emplace_back(stem + "_map_unpacked"),
                                 static_cast<int32_t>(unpacked.size())});
            if (unpacked.size() > layout.largestUnpacked) {
                layout.largestUnpacked = unpacked.size();
                layout.largestLabel = texts.emplace_back(joined({mapLabel, "_map"}));
            }
        }
        sections.push_back(lines);
    };
    if (options.mapAlone) {
        addMap(label, *options.tileSet, true);
        sections.push_back(FileEnd{label, {}});
        addPackEquates();
        return layout;
    }
    // The blocks under `blockLabel`: the picture's size line and data, or the frames' table
    // and each frame's; mirrored left to right where asked.
    auto addBlocks = [&](std::string_view blockLabel, bool mirrored) -> FrameTable {
        if (frames.empty()) {
            const FrameRect whole{0, 0, image.width, image.height};
            layout.plans.push_back(options.planar ? LinePlan::planesOf(image, whole, 0, {mirrored})
                                   : mirrored     ? LinePlan::frameOf(image, whole, 0, {mirrored})
                                                  : LinePlan::rowsOf(image));
            sections.push_back(SizeLine{blockLabel, image.width, image.height});
            addBlock(layout.plans.back(), blockLabel);
            return {};
        }
        // The table first; the bytes each frame takes (its size and its values, rows or
        // runs) once its block is made.
        std::vector<std::string_view> labels;
        for (size_t k = 0; k < frames.size(); ++k) {
            labels.push_back(texts.emplace_back(joined({blockLabel, "_", std::to_string(k)})));
        }
        const size_t tableAt = sections.size();
        sections.push_back(FrameTable{blockLabel, labels, {}, tableStart});
        for (size_t k = 0; k < frames.size(); ++k) {
            const auto number = static_cast<uint32_t>(k);
            const FrameShape shape = frameShapeOf(options, k, mirrored);
            layout.plans.push_back(options.planar
                                       ? LinePlan::planesOf(image, frames[k], number, shape)
                                       : LinePlan::frameOf(image, frames[k], number, shape));
            sections.push_back(SizeLine{labels[k], LinePlan::shownWidth(frames[k], shape),
                                        LinePlan::shownHeight(frames[k], shape)});
            const uint64_t values = addBlock(layout.plans.back(), labels[k]);
            std::get<FrameTable>(sections[tableAt]).frameBytes.push_back(4 + values);
        }
        if (options.sprite == SpriteForm::Compiled) {
            // The frames' procedures, as the frames' table: call [LABEL_draw + 2 * k].
            std::string procedures = std::string(blockLabel) + "_draw dw ";
            for (size_t k = 0; k < labels.size(); ++k) {
                procedures += joined({k == 0 ? "" : ",", labels[k], "_draw"});
            }
            sections.push_back(CodeLines{texts.emplace_back(procedures + "\n")});
            layout.codeBytes += codeBytes(procedures + "\n");
        }
        const FrameTable& written = std::get<FrameTable>(sections[tableAt]);
        tableStart += 2 * frames.size();
        for (uint64_t bytes : written.frameBytes) {
            tableStart += bytes;
        }
        return written;
    };
    FileEnd end{label, {}};
    end.tables.push_back(addBlocks(label, false));
    if (options.mirror) {
        end.tables.push_back(addBlocks(texts.emplace_back(joined({label, "_mirror"})), true));
    }
    if (frames.empty()) {
        end.tables.clear();
        addCycles(sections, sections.size(), equatesAt, texts, label, options.cycles);
        sections.push_back(std::move(end));
        addPackEquates();
        return layout;
    }
    std::vector<Equate> facts;
    addFrameFacts(sections, facts, texts, label, options);
    if (equatesAt) {
        std::vector<Equate>& equates = std::get<EquateBlock>(sections[*equatesAt]).equates;
        equates.insert(equates.end(), facts.begin(), facts.end());
    }
    if (const TileSet* tiles = options.tileSet) {
        addMap(label, *tiles, false);
    }
    for (const TileLayer& layer : options.tileLayers) {
        addMap(texts.emplace_back(joined({label, "_", layer.name})), layer.map, false);
    }
    if (options.frameSizes) {
        for (size_t k = 0; k < frames.size(); ++k) {
            const FrameShape shape = frameShapeOf(options, k, false);
            end.frameSizes.emplace_back(LinePlan::shownWidth(frames[k], shape),
                                        LinePlan::shownHeight(frames[k], shape));
        }
    }
    addCycles(sections, sections.size(), equatesAt, texts, label, options.cycles);
    sections.push_back(std::move(end));
    addPackEquates();
    return layout;
}

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// Writes the sections in order, each spelled by `spelling`.
void writeSections(IncludeWriter& writer, const std::vector<IncludeSection>& sections,
                   const IncludeSpelling& spelling) {
    const RowFormatter rows(spelling.rows());
    for (const IncludeSection& section : sections) {
        std::visit(Overloaded{
                       [&](const HeaderComment& s) { spelling.header(writer, s); },
                       [&](const EquateBlock& s) { spelling.equates(writer, s); },
                       [&](const PaletteBlock& s) { spelling.palette(writer, s); },
                       [&](const SizeLine& s) { spelling.size(writer, s); },
                       [&](const FrameTable& s) { spelling.frameTable(writer, s); },
                       [&](const BlockEnd& s) { spelling.blockEnd(writer, s); },
                       [&](const FileEnd& s) { spelling.fileEnd(writer, s); },
                       [&](const CodeLines& s) { spelling.code(writer, s); },
                       [&](const WordTable& s) { spelling.wordTable(writer, s); },
                       [&](const TileMapLines& s) { spelling.tileMap(writer, s); },
                       [&](const EncodedLines& s) {
                           for (const std::vector<uint8_t>& line : *s.lines) {
                               char* out = writer.reserve(rows.maxLineBytes(line.size()));
                               writer.commit(rows.format(line, out));
                           }
                       },
                       [&](const PixelLines& s) {
                           writer.expectMore(s.plan->size() * rows.maxLineBytes(s.plan->longest()));
                           writePixelBlock(writer, *s.plan, *s.numbering, rows);
                       },
                   },
                   section);
    }
}

}  // namespace

std::optional<Failure> writeIncludeFile(ByteSink& sink, const AnalysedImage& analysed,
                                        const IncludeOptions& options) {
    const IncludeLayout layout = includeLayout(analysed, options);
    // A near call reaches within one 64 KiB segment: code past it cannot be called (its table's
    // words would be cut to 16 bits).
    if (layout.largestUnpacked > kMostUnpackedBytes) {
        return Failure{joined({"The block ", layout.largestLabel, " unpacks to ",
                               std::to_string(layout.largestUnpacked),
                               " bytes, more than the 65536 of one segment the unpackers work "
                               "within"}),
                       {}};
    }
    if (layout.codeBytes > kMostCodeBytes) {
        return Failure{"The compiled code takes " + std::to_string(layout.codeBytes) +
                           " bytes, more than the 65536 of one segment a near call reaches; "
                           "--sprite=runs draws the same pixels from far fewer",
                       {}};
    }
    IncludeWriter writer(sink);
    const std::vector<IncludeSection>& sections = layout.sections;
    switch (options.format) {
        case OutputFormat::Asm:
            writeSections(writer, sections, AssemblerSpelling(options.syntax == AsmSyntax::Fasm));
            break;
        case OutputFormat::C:
            writeSections(writer, sections, CSpelling());
            break;
        case OutputFormat::Bin:
            writeSections(writer, sections, BinarySpelling());
            break;
    }
    if (!writer.flush()) {
        return fixedFailure(FixedText::WriteFailed);
    }
    return std::nullopt;
}

FrameShape frameShapeOf(const IncludeOptions& options, size_t k, bool mirrored) {
    FrameShape shape{mirrored, {}};
    if (options.untrim && k < options.frameCells.size()) {
        shape.cell = options.frameCells[k];
    }
    return shape;
}

Numbering includeNumbering(const AnalysedImage& analysed, const IncludeOptions& options) {
    return numberingOf(analysed.table(), options);
}

std::optional<Failure> writeTileMap(ByteSink& sink, const TileSet& tiles,
                                    std::optional<PackFormat> pack) {
    IncludeWriter writer(sink);
    auto word = [&writer](uint16_t value) {
        writer.writeChar(static_cast<char>(value & 0xFF));
        writer.writeChar(static_cast<char>(value >> 8));
    };
    word(tiles.mapWidth);
    word(tiles.mapHeight);
    const std::vector<uint8_t> entries = tiles.entryBytes();
    for (uint8_t byte : pack ? packBytes(*pack, entries) : entries) {
        writer.writeChar(static_cast<char>(byte));
    }
    if (!writer.flush()) {
        return fixedFailure(FixedText::WriteFailed);
    }
    return std::nullopt;
}

bool isLabelFor(OutputFormat format, std::string_view name) {
    return format == OutputFormat::C ? isCName(name) : isAssemblerName(name);
}

Palette dacOf(const AnalysedImage& analysed, const IncludeOptions& options) {
    Palette dac;
    dac.entries.resize(kDacEntries);
    auto place = [&dac](int number, Rgb6 colour) {
        if (number >= 0 && number < static_cast<int>(kDacEntries)) {
            dac.entries[static_cast<size_t>(number)] = colour;
        }
    };
    if (const auto& by = options.byPalette) {
        for (size_t k = 0; k < by->palette.entries.size(); ++k) {
            place(by->first + static_cast<int>(k), by->palette.entries[k]);
        }
        return dac;
    }
    const ColourTable& table = analysed.table();
    for (uint16_t p = 0; p < table.count(); ++p) {
        place(options.indexOffset + p, rgb6Of(table.key(p)));
    }
    return dac;
}

}  // namespace morvidex
