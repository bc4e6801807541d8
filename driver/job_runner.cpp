// A job's steps, from loading its input to its include in place.
#include "driver/job_runner.h"

#include <algorithm>
#include <new>

#include "common/joined.h"
#include "common/name_ending.h"
#include "common/terminal_text.h"
#include "driver/messages.h"
#include "driver/output_name.h"
#include "driver/sheet_frames.h"
#include "driver/warnings.h"
#include "image/colour_count.h"
#include "image/colour_fusion.h"
#include "image/input_format.h"
#include "output/blocks/block_limits.h"
#include "output/memory_sink.h"
#include "output/tile_picture.h"
#include "palette/palette_match.h"
#include "platform/atomic_output_file.h"
#include "platform/platform_files.h"
#include "platform/standard_stream.h"
#include "platform/test_hold.h"

namespace morvidex {

namespace {

// What keeps a map made in Tiled from being written so: options for pictures, and mirrored
// tiles where the form cannot draw them.
std::optional<Failure> tiledRefusal(const CommandLineOptions& options, const TiledLevel& level) {
    if (options.tiles || options.frames || options.framesFrom || options.writeTiles) {
        return Failure{
            "A map made in Tiled gives its own tiles: leave out --tiles, --frames, "
            "--frames-from and --write-tiles",
            {}};
    }
    for (const TileLayer& layer : level.layers) {
        if (layer.map.flipBits && options.sprite() != SpriteForm::Rows) {
            return Failure{joined({"The layer ", layer.name,
                                   " mirrors tiles, which runs and compiled code cannot draw"}),
                           {}};
        }
    }
    return std::nullopt;
}

}  // namespace

std::unique_ptr<Prepared> JobRunner::prepare(const Job& job) {
    try {
        return load(job);
    } catch (const std::bad_alloc&) {
        fail(job, kNoMemory);
        return nullptr;
    }
}

bool JobRunner::write(const Job& job, Prepared& prepared) {
    try {
        return convert(job, prepared);
    } catch (const std::bad_alloc&) {
        // Whatever was being written is removed as the conversion unwinds.
        return fail(job, kNoMemory);
    }
}

bool JobRunner::fail(const Job& job, std::string_view message) const {
    console_.failure(job.input, message);
    return false;
}

bool JobRunner::fail(const Job& job, const Failure& failure) const {
    return fail(job, messageOf(failure));
}

bool JobRunner::warn(const Job& job, const std::vector<std::string>& warnings) const {
    for (const std::string& text : warnings) {
        console_.warning(job.input, text);
    }
    return !console_.warningsFail(warnings);
}

std::optional<ColourKey> JobRunner::transparentKey() const {
    if (!options_.transparent) {
        return std::nullopt;
    }
    const uint32_t rgb = *options_.transparent;
    const uint8_t bgr[] = {static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8),
                           static_cast<uint8_t>(rgb >> 16)};
    return keyOf(bgr);
}

AnalysisRules JobRunner::rules() const {
    return {.threads = 0,
            .transparentKey = transparentKey().value_or(0),
            .alphaThreshold = options_.alphaThreshold,
            .blackIsColour = blackIsColour(),
            .keepIndices = options_.indexed};
}

AnalysisRules JobRunner::inputRules() const {
    AnalysisRules read = rules();
    // A run that only numbers the input's own colours numbers an indexed picture through its
    // palette; reduction, another palette, tiles and --indexed take its colours.
    read.indicesOnly = std::holds_alternative<OwnColoursMode>(options_.paletteMode) &&
                       !options_.colours && !options_.dither && !options_.indexed &&
                       !options_.tiles && !options_.tileset && !options_.writeTiles;
    return read;
}

Reduction JobRunner::reduction() const {
    return {options_.colours.value_or(255), options_.dither.value_or(Dither::None), rules(),
            transparentKey()};
}

std::unique_ptr<Prepared> JobRunner::load(const Job& job) {
    auto prepared = std::make_unique<Prepared>();
    if (isTiledMapName(job.input)) {
        // A map made in Tiled: its tiles drawn into one picture, analysed as an input is.
        Outcome<TiledLevel> level =
            loadTiledLevel(job.input, options_.emptyTile, options_.tilesUsed, rules());
        if (!level) {
            fail(job, level.failure());
            return nullptr;
        }
        filesRead_.insert(filesRead_.end(), level->filesRead.begin(), level->filesRead.end());
        ImageError error = prepared->analysed.reanalyse(std::move(level->sheet), rules());
        if (error == ImageError::None && options_.colours && !options_.sharedPalette()) {
            error = reduceOwnColours(prepared->analysed, reduction());
        }
        if (error != ImageError::None) {
            fail(job, messageFor(error));
            return nullptr;
        }
        prepared->tiled = std::move(*level);
        return prepared;
    }
    switch (loadInputFile(job.input, prepared->input)) {
        case LoadError::None:
            break;
        case LoadError::Open:
            fail(job, kOpenFailed);
            return nullptr;
        case LoadError::Memory:
            fail(job, kNoMemory);
            return nullptr;
        case LoadError::Read:
            fail(job, kReadFailed);
            return nullptr;
    }
    holdAt("loaded");
    // A refused input creates and replaces nothing.
    ImageError error = prepared->analysed.analyse(prepared->input.view(), inputRules());
    if (error == ImageError::None && options_.colours && !options_.sharedPalette()) {
        error = reduceOwnColours(prepared->analysed, reduction());
    }
    if (prepared->input.changed()) {
        fail(job, kReadFailed);
        return nullptr;
    }
    if (error != ImageError::None) {
        fail(job, messageFor(error));
        return nullptr;
    }
    if (options_.indexed) {
        if (auto failure = colourByIndex(job, *prepared)) {
            fail(job, *failure);
            return nullptr;
        }
    }
    return prepared;
}

Palette JobRunner::indexNumbers(size_t count) {
    Palette numbers;
    for (size_t k = 0; k < count; ++k) {
        // Never black, and apart in 6 bits: red the index's low 6 bits, green its top 2 and 32.
        numbers.entries.push_back(
            {static_cast<uint8_t>(k & 63), static_cast<uint8_t>((k >> 6) | 32), 0});
    }
    return numbers;
}

std::optional<Failure> JobRunner::colourByIndex(const Job& job, Prepared& prepared) const {
    Picture picture = prepared.analysed.takePicture();
    std::vector<ColourKey> own;
    uint16_t first = 0;
    const std::span<const uint8_t> file = prepared.input.view();
    if (!picture.indices || inputFormatOf(file).readPalette(file, own, first) != ImageError::None) {
        return Failure{"option '--indexed': " + job.input + " is not an indexed picture",
                       job.input};
    }
    const std::vector<Rgb6>& run = palette_->palette.entries;
    for (size_t k = 0; k < std::max(own.size(), run.size()); ++k) {
        if (k >= own.size() || k >= run.size() || rgb6Of(own[k]) != run[k]) {
            return Failure{
                "Its palette differs from that of " + palette_->name + " at entry " +
                    std::to_string(k) +
                    (k >= own.size()   ? " (it has " + std::to_string(own.size()) + " entries)"
                     : k >= run.size() ? " (that has " + std::to_string(run.size()) + " entries)"
                                       : ""),
                job.input};
        }
    }
    const uint64_t count = picture.pixelCount();
    LargeBuffer pixels = allocateLargeBuffer(count * 3 + 1);
    if (!pixels) {
        return Failure{std::string(kNoMemory), job.input};
    }
    for (uint64_t k = 0; k < count; ++k) {
        uint8_t* pixel = pixels.get() + 3 * k;
        const Rgb6 colour =
            indexNumbers_
                .entries[std::min<size_t>(picture.indices[k], indexNumbers_.entries.size() - 1)];
        const bool clear = picture.transparent && picture.transparent[k] != 0;
        pixel[0] = 0;
        pixel[1] = clear ? 0 : widen6(colour.green);
        pixel[2] = clear ? 0 : widen6(colour.red);
    }
    picture.decoded = std::move(pixels);
    picture.pixels = std::span<const uint8_t>(picture.decoded.get(), count * 3);
    if (const ImageError error = prepared.analysed.reanalyse(std::move(picture), rules());
        error != ImageError::None) {
        return Failure{std::string(messageFor(error)), job.input};
    }
    return std::nullopt;
}

bool JobRunner::convert(const Job& job, Prepared& prepared) {
    std::vector<std::string> warnings;
    if (!job.labelChosen && !isLabelFor(options_.format, job.label)) {
        warnings.push_back(options_.format == OutputFormat::C ? cLabelWarning(job.label)
                                                              : labelWarning(job.label));
    }
    const Picture& picture = prepared.analysed.picture();
    // The run's frame data, or (--frames-from=auto) the input's own.
    std::optional<Outcome<FrameData>> own;
    const FrameData* frameData = frameData_;
    if (!job.frameData.empty()) {
        own = loadFrameData(job.frameData);
        if (!*own) {
            return fail(job, own->failure());
        }
        frameData = &**own;
    }
    const Outcome<std::vector<FrameRect>> frames =
        framesOf(options_, frameData, picture, transparentKey());
    if (!frames) {
        return fail(job, frames.failure());
    }
    if (prepared.tiled) {
        if (auto refusal = tiledRefusal(options_, *prepared.tiled)) {
            return fail(job, *refusal);
        }
        for (const std::string& note : prepared.tiled->notes) {
            warnings.push_back(note);
        }
    }
    if (options_.tiles && (picture.width % options_.tiles->first != 0 ||
                           picture.height % options_.tiles->second != 0)) {
        return fail(job, Failure{joined({"The picture's ", std::to_string(picture.width), "x",
                                         std::to_string(picture.height),
                                         " pixels are not a whole number of ",
                                         std::to_string(options_.tiles->first), "x",
                                         std::to_string(options_.tiles->second), " tiles"}),
                                 {}});
    }
    IncludeOptions include = includeOptions(job);
    include.frames = *frames;
    // An animation's own frames (an animated GIF's), where nothing else cuts the picture.
    const bool ownFrames =
        frames->empty() && picture.frameHeight > 0 && !options_.tiles && frameData == nullptr;
    std::vector<FrameRect> animationFrames;
    if (ownFrames) {
        for (uint32_t y = 0; y + picture.frameHeight <= picture.height; y += picture.frameHeight) {
            animationFrames.push_back(
                {0, static_cast<uint16_t>(y), picture.width, picture.frameHeight});
        }
        include.frames = animationFrames;
    }
    std::vector<FrameRect> tiledTiles;
    if (const auto& level = prepared.tiled) {
        for (size_t k = 0; k < level->tiles; ++k) {
            tiledTiles.push_back({static_cast<uint16_t>(k % 16 * level->tileWidth),
                                  static_cast<uint16_t>(k / 16 * level->tileHeight),
                                  level->tileWidth, level->tileHeight});
        }
        include.frames = tiledTiles;
        include.tilesAlone = true;
        include.tileLayers = level->layers;
    }
    include.frameSizes = frameData != nullptr;
    if (frameData != nullptr) {
        include.frameCells = frameData->cells;
        include.frameDurations = frameData->durations;
        include.frameTags = frameData->tags;
        include.frameSlices = frameData->slices;
        include.frameAnimations = frameData->animations;
        // Frames padded back to cells all of one size are alike, as a grid's are.
        const auto& cells = frameData->cells;
        include.frameSizes =
            !options_.untrim || cells.empty() ||
            std::any_of(cells.begin(), cells.end(), [&](const FrameCell& cell) {
                return cell.width != cells[0].width || cell.height != cells[0].height;
            });
    }
    if (ownFrames) {
        include.frameDurations = picture.frameDurations;
    }
    // The colour-cycling ranges: the picture's own, then those given.
    std::vector<CycleRange> cycles = picture.cycles;
    cycles.insert(cycles.end(), options_.cycles.begin(), options_.cycles.end());
    include.cycles = cycles;
    if (auto failure = blockLimitFailure(include, picture)) {
        return fail(job, *failure);
    }
    // A threshold the user chose says what translucent pixels become: no warning then.
    if (picture.translucentPixels > 0 && !options_.alphaThresholdGiven) {
        warnings.push_back(translucentWarning(picture.translucentPixels));
    }
    std::optional<PaletteIndex> index;
    if (palette_ != nullptr) {
        index.emplace(numberingPalette(), palette_->placeholder, transparentEntry(),
                      palette_->held);
        if (auto failure = numberByPalette(job, prepared, *index, include, warnings)) {
            return fail(job, *failure);
        }

    } else {
        if (auto failure = numbersBeyondByte(prepared.analysed)) {
            return fail(job, *failure);
        }
        const ColourTable& table = prepared.analysed.table();
        if (!include.blackIsColour && anyTransparent(prepared.analysed) &&
            table.opaqueBlackSeen()) {
            warnings.push_back(blackAndTransparentWarning());
        }
        if (const auto fusion = findColourFusion(prepared.analysed)) {
            warnings.push_back(fusionWarning(*fusion, *frames));
        }
    }
    if (console_.warningsFail(warnings)) {
        return warn(job, warnings);
    }
    // A level's tiles, compared by the numbers the include writes: the include's frames.
    std::optional<TileSet> tiles;
    std::vector<FrameCell> tileCells;
    if (options_.tiles) {
        const auto [width, height] = *options_.tiles;
        const Numbering numbering = includeNumbering(prepared.analysed, include);
        Outcome<TileSet> cut =
            tileCutter_ != nullptr
                ? tileCutter_->cut(picture, numbering)
                : cutTiles(picture, numbering,
                           {width, height, options_.tileFlips, options_.emptyTile});
        if (!cut) {
            return fail(job, cut.failure());
        }
        tiles = std::move(*cut);
        include.tileSet = &*tiles;
        // With a set written apart the include holds the map alone, its entries words for
        // every level alike; else the tiles first met here are its frames.
        include.mapAlone = tileCutter_ != nullptr;
        tiles->words = include.mapAlone;
        include.frames = include.mapAlone ? std::span<const FrameRect>() : tiles->tiles;
        if (options_.emptyTile && !include.mapAlone && tiles->tiles.front().width == 0) {
            // An empty tile no cell holds: every tile its own cell, the first padded whole.
            tileCells.assign(tiles->tiles.size(), FrameCell{0, 0, width, height});
            include.frameCells = tileCells;
            include.untrim = true;
        }
        if (auto failure = blockLimitFailure(include, picture)) {
            return fail(job, *failure);
        }
    }
    lastDac_ = dacOf(prepared.analysed, include);
    const std::optional<Failure> failure = job.output.isStandardOutput()
                                               ? writeToStandardOutput(prepared, include, warnings)
                                               : writeFiles(job, prepared, include, warnings);
    if (failure) {
        return fail(job, *failure);
    }
    return warn(job, warnings);
}

IncludeOptions JobRunner::includeOptions(const Job& job) const {
    IncludeOptions include{options_.indexOffset, job.label, options_.equates};
    include.noPalette = options_.noPalette;
    include.transparentKey = transparentKey();
    include.format = options_.format;
    include.syntax = options_.syntax.value_or(AsmSyntax::Nasm);
    include.blackIsColour = blackIsColour();
    include.planar = options_.planar;
    include.sprite = options_.sprite();
    include.cpu = options_.cpu();
    include.pack = options_.pack;
    include.untrim = options_.untrim;
    include.mirror = options_.mirror;
    return include;
}

bool JobRunner::anyTransparent(const AnalysedImage& analysed) const {
    return analysed.picture().transparent ||
           (transparentKey() != 0u && analysed.table().excludedSeen());
}

std::optional<uint16_t> JobRunner::transparentEntry() const {
    // Entry k is written as the palette's first number plus k, within a byte (a shared
    // palette's first number is the offset less one, 65535 for an offset of 0).
    const unsigned number = options_.transparentIndex.value_or(0);
    const unsigned entry = (number + 65536 - palette_->first) % 65536;
    if (entry >= palette_->palette.entries.size()) {
        return std::nullopt;
    }
    return static_cast<uint16_t>(entry);
}

std::optional<Failure> JobRunner::numbersBeyondByte(const AnalysedImage& analysed) const {
    const ColourTable& table = analysed.table();
    uint64_t colours = table.count();
    if (colours == 0 || options_.indexOffset + colours - 1 <= 255) {
        return std::nullopt;
    }
    if (colours == kMaxColours) {
        colours =
            std::max(colours, countColours(analysed.picture(), transparentKey(), blackIsColour()));
    }
    return Failure{tooManyColoursMessage(colours, options_.indexOffset), {}};
}

std::optional<Failure> JobRunner::numberByPalette(const Job& job, Prepared& prepared,
                                                  PaletteIndex& index, IncludeOptions& include,
                                                  std::vector<std::string>& warnings) const {
    std::optional<PaletteMatch> dithered;
    if (options_.nearest() && options_.dither.value_or(Dither::None) != Dither::None) {
        // What the plain mapping would take nearest, told in the warning; then the
        // picture dithered onto the palette, whose colours it then holds alone.
        PaletteIndex plain(numberingPalette(), palette_->placeholder, transparentEntry(),
                           palette_->held);
        dithered = matchPalette(prepared.analysed.picture(), plain, include.transparentKey, true);
        if (const ImageError error =
                ditherOntoPalette(prepared.analysed, palette_->palette, reduction());
            error != ImageError::None) {
            return Failure{std::string(messageFor(error)), job.input};
        }
    }
    const AnalysedImage& analysed = prepared.analysed;
    std::optional<PaletteMatch> match;
    if (!options_.nearest()) {
        match = matchPaletteByTable(analysed.picture(), analysed.table(), index);
    }
    if (!match) {
        match = matchPalette(analysed.picture(), index, include.transparentKey, options_.nearest());
    }
    if (!match->complete) {
        return Failure{notInPaletteMessage(*match, job.input, palette_->name, include.frames),
                       job.input};
    }
    if (dithered && dithered->nearestPixels > 0) {
        warnings.push_back(ditheredWarning(*dithered, palette_->name));
    } else if (match->nearestPixels > 0) {
        warnings.push_back(nearestWarning(*match, palette_->name));
    }
    // The transparent number's entry is found only for a colour no other entry has: its
    // pixels vanish where a game skips that number.
    const std::optional<uint16_t> hidden = transparentEntry();
    if (hidden && match->used.test(*hidden) && anyTransparent(analysed)) {
        warnings.push_back(transparentNumberWarning(options_.transparentIndex.value_or(0),
                                                    palette_->palette.entries[*hidden]));
    }
    size_t highest = 0;
    for (size_t entry = 0; entry < match->used.size(); ++entry) {
        highest = match->used.test(entry) ? entry : highest;
    }
    if (match->used.any() && palette_->first + highest > 255) {
        return Failure{paletteNumbersMessage(palette_->first + highest, options_.indexOffset),
                       job.input};
    }
    // An indexed picture's transparent pixels keep the index its file gives them.
    const int ownTransparent = options_.indexed ? analysed.picture().transparentIndex : -1;
    include.byPalette.emplace(
        ByPalette{palette_->palette, index, palette_->first,
                  options_.transparentIndex.value_or(
                      ownTransparent >= 0 ? static_cast<uint8_t>(ownTransparent) : 0),
                  static_cast<uint16_t>(match->used.count())});
    return std::nullopt;
}

std::optional<Failure> JobRunner::writeToStandardOutput(Prepared& prepared,
                                                        const IncludeOptions& include,
                                                        std::vector<std::string>& warnings) const {
    StandardOutput out;
    if (!console_.warningsAreFatal()) {
        return writeInclude(out, prepared, include);
    }
    MemorySink held;
    if (const auto failure = writeInclude(held, prepared, include)) {
        return failure;
    }
    if (warnings.empty() && !out.write(held.text)) {
        return fixedFailure(FixedText::WriteFailed);
    }
    return std::nullopt;
}

std::optional<Failure> JobRunner::writeFiles(const Job& job, Prepared& prepared,
                                             const IncludeOptions& include,
                                             std::vector<std::string>& warnings) const {
    auto output = std::make_unique<AtomicOutputFile>();
    if (!output->create(job.output.path())) {
        return fixedFailure(FixedText::CreateFailed);
    }
    if (options_.keepUnchanged) {
        output->keepIfUnchanged();
    }
    holdAt("created");
    if (const auto failure = writeInclude(*output, prepared, include)) {
        return failure;
    }
    // A level's map in the raw bytes: a file of its own beside the include.
    std::unique_ptr<AtomicOutputFile> map;
    if (!job.mapOutput.empty() && (include.tileSet != nullptr || !include.tileLayers.empty())) {
        map = std::make_unique<AtomicOutputFile>();
        if (!map->create(job.mapOutput)) {
            return fixedFailure(FixedText::CreateFailed);
        }
        if (options_.keepUnchanged) {
            map->keepIfUnchanged();
        }
        if (include.tileSet != nullptr) {
            if (auto failure = writeTileMap(*map, *include.tileSet, include.pack)) {
                return failure;
            }
        }
        for (const TileLayer& layer : include.tileLayers) {  // one after another
            if (auto failure = writeTileMap(*map, layer.map, include.pack)) {
                return failure;
            }
        }
    }
    if (console_.warningsFail(warnings)) {
        return std::nullopt;  // the warnings fail the input; nothing is renamed into place
    }
    holdAt("written");
    if (held_ != nullptr) {
        held_->add(std::move(output), job.input);
        if (map) {
            held_->add(std::move(map), job.input);
        }
        return std::nullopt;
    }
    if (auto failure = failureOf(output->commit())) {
        return failure;
    }
    return map ? failureOf(map->commit()) : std::nullopt;
}

std::optional<Failure> JobRunner::writeInclude(ByteSink& sink, Prepared& prepared,
                                               const IncludeOptions& include) {
    std::optional<Failure> failure = writeIncludeFile(sink, prepared.analysed, include);
    if (prepared.input.changed()) {
        return fixedFailure(FixedText::ReadFailed);
    }
    if (failure) {
        return failure;
    }
    return std::nullopt;
}

}  // namespace morvidex

namespace morvidex {

bool JobRunner::seedTileSet() {
    const std::string& file = *options_.tileset;
    const Job job{file, OutputTarget(file), stemOf(file), false};
    try {
        std::unique_ptr<Prepared> sheet = load(job);
        if (!sheet) {
            return false;
        }
        const Picture& picture = sheet->analysed.picture();
        const auto [width, height] = *options_.tiles;
        if (picture.width % width != 0 || picture.height % height != 0) {
            return fail(
                job, joined({"The tile set's ", std::to_string(picture.width), "x",
                             std::to_string(picture.height), " pixels are not a whole number of ",
                             std::to_string(width), "x", std::to_string(height), " tiles"}));
        }
        // Its cells row by row, wholly transparent ones at its end left out (a picture of a
        // tile set fills its last row so).
        const Outcome<std::vector<FrameRect>> cells =
            gridFrames(picture, width, height, std::nullopt, transparentKey());
        if (!cells) {
            return fail(job, cells.failure());
        }
        IncludeOptions include = includeOptions(job);
        std::vector<std::string> warnings;
        PaletteIndex index(numberingPalette(), palette_->placeholder, transparentEntry(),
                           palette_->held);
        if (auto failure = numberByPalette(job, *sheet, index, include, warnings)) {
            return fail(job, *failure);
        }
        tileCutter_->addCells(picture, includeNumbering(sheet->analysed, include), *cells);
        if (!options_.extend()) {
            tileCutter_->freeze(
                joined({"the tile set ", terminalText(file), " (--extend adds such tiles to it)"}));
        }
        return true;
    } catch (const std::bad_alloc&) {
        return fail(job, kNoMemory);
    }
}

bool JobRunner::writeTileSet(HeldOutputs& held) {
    const std::string& file = *options_.writeTiles;
    const Job job{file, OutputTarget(file), stemOf(file), false};
    try {
        const auto [width, height] = *options_.tiles;
        constexpr uint16_t kPerRow = 16;
        Prepared sheet;
        Picture picture = tileCutter_->sheet(kPerRow);
        if (picture.width == 0 ||
            sheet.analysed.reanalyse(std::move(picture), rules()) != ImageError::None) {
            return fail(job, kNoMemory);
        }
        IncludeOptions include = includeOptions(job);
        std::vector<FrameRect> frames;
        for (size_t k = 0; k < tileCutter_->count(); ++k) {
            frames.push_back({static_cast<uint16_t>(k % kPerRow * width),
                              static_cast<uint16_t>(k / kPerRow * height), width, height});
        }
        include.frames = frames;
        include.tilesAlone = true;
        std::vector<std::string> warnings;
        std::optional<PaletteIndex> index;
        if (palette_ != nullptr) {
            index.emplace(numberingPalette(), palette_->placeholder, transparentEntry(),
                          palette_->held);
            if (auto failure = numberByPalette(job, sheet, *index, include, warnings)) {
                return fail(job, *failure);
            }
        }
        auto output = std::make_unique<AtomicOutputFile>();
        if (!output->create(file)) {
            return fail(job, kCreateFailed);
        }
        if (options_.keepUnchanged) {
            output->keepIfUnchanged();
        }
        const bool asPicture = endsWith(file, ".png");
        if (auto failure = asPicture ? writeTilePicture(*output, sheet.analysed, include)
                                     : writeIncludeFile(*output, sheet.analysed, include)) {
            return fail(job, *failure);
        }
        held.add(std::move(output), file);
        return true;
    } catch (const std::bad_alloc&) {
        return fail(job, kNoMemory);
    }
}

}  // namespace morvidex
