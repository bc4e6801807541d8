// One job's steps: its input loaded and analysed, then checked against the run's palette,
// warned about, and its include written (renamed into place, or held with the run's other
// outputs).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/outcome.h"
#include "driver/command_line.h"
#include "driver/console.h"
#include "driver/held_outputs.h"
#include "driver/reduce_colours.h"
#include "driver/run_palette.h"
#include "driver/run_plan.h"
#include "driver/tiled_input.h"
#include "image/analysed_image.h"
#include "image/frame_data.h"
#include "output/byte_sink.h"
#include "output/write_include_file.h"
#include "palette/palette.h"
#include "palette/palette_index.h"
#include "platform/loaded_file.h"
#include "tiles/tile_set.h"

namespace morvidex {

// An input loaded and analysed.
struct Prepared {
    LoadedFile input;
    AnalysedImage analysed;
    // A map made in Tiled: its layers' maps and notes (`analysed` is then its tiles' picture).
    std::optional<TiledLevel> tiled = {};
};

class JobRunner {
  public:
    JobRunner(const CommandLineOptions& options, const Console& console, const RunPalette* palette,
              const FrameData* frameData)
        : options_(options), console_(console), palette_(palette), frameData_(frameData) {
        if (options.indexed && palette != nullptr) {
            indexNumbers_ = indexNumbers(palette->palette.entries.size());
        }
    }

    // Loads and analyses the input; none, its failure printed, when it is refused.
    std::unique_ptr<Prepared> prepare(const Job& job);

    // True when the include (and any depfile) was written.
    bool write(const Job& job, Prepared& prepared);

    // The DAC as the last include written sets it, and the run's palette (none in the
    // default mode).
    const Palette& lastDac() const { return lastDac_; }
    const RunPalette* runPalette() const { return palette_; }

    // From now on each written output is held there, not renamed into place.
    void holdOutputsIn(HeldOutputs& held) { held_ = &held; }

    // The files read beside the inputs (the tile sets and pictures Tiled maps name), for the
    // depfile.
    const std::vector<std::string>& filesRead() const { return filesRead_; }

    // The levels are cut into this one tile set (--write-tiles), their includes holding
    // their maps alone.
    void cutTilesInto(TileCutter& cutter) { tileCutter_ = &cutter; }

    // The tile set --tileset gives, its cells the cutter's first tiles (and with --extend
    // the only ones, else later levels may add none); false, the failure printed, when it
    // cannot be read or holds a colour the palette lacks.
    bool seedTileSet();

    // The tile set of --write-tiles, drawn from the levels cut, written and held there; false,
    // the failure printed, when it cannot be.
    bool writeTileSet(HeldOutputs& held);

  private:
    // Prints the input's failure; false.
    bool fail(const Job& job, std::string_view message) const;
    bool fail(const Job& job, const Failure& failure) const;

    // Prints the warnings; false when they are fatal and the input must fail.
    bool warn(const Job& job, const std::vector<std::string>& warnings) const;

    std::optional<ColourKey> transparentKey() const;

    // Opaque black is a colour of its own; not where black itself is the transparent colour.
    bool blackIsColour() const { return options_.opaqueBlack && transparentKey() != 0u; }
    // Whether any pixel of the picture is transparent (flagged, or of the transparent colour).
    bool anyTransparent(const AnalysedImage& analysed) const;
    // The run palette's entry that the transparent number writes, where it has one.
    std::optional<uint16_t> transparentEntry() const;

  public:
    // How each input is analysed.
    AnalysisRules rules() const;
    // The rules for reading an input, which may leave an indexed picture as its indices.
    AnalysisRules inputRules() const;

    // How --colours and --dither reduce the pictures.
    Reduction reduction() const;

  private:
    std::unique_ptr<Prepared> load(const Job& job);

    // The include of one input: checked against the palette, warned about, then written.
    bool convert(const Job& job, Prepared& prepared);

    // With --indexed: each pixel's colour made the one that stands for its index (see
    // indexNumbers), after the input's palette is checked against the run's; the failure
    // where the input is not indexed or its palette differs.
    std::optional<Failure> colourByIndex(const Job& job, Prepared& prepared) const;

    // A palette of `count` entries each of a colour of its own, entry k standing for index k:
    // the pixels of an indexed picture take them, so that two entries of one colour stay apart.
    static Palette indexNumbers(size_t count);

    // The palette the pixels are found in: the run's, or with --indexed the index numbers.
    const Palette& numberingPalette() const {
        return options_.indexed ? indexNumbers_ : palette_->palette;
    }

    // The include's options, before any palette is applied.
    IncludeOptions includeOptions(const Job& job) const;

    // In the default mode: why the pixel numbers would not fit a byte, or none when they do.
    std::optional<Failure> numbersBeyondByte(const AnalysedImage& analysed) const;

    // Numbers the include by the run's palette, through `index`; the failure when a colour
    // is not in it.
    std::optional<Failure> numberByPalette(const Job& job, Prepared& prepared, PaletteIndex& index,
                                           IncludeOptions& include,
                                           std::vector<std::string>& warnings) const;

    // The include on standard output; the failure message, or none. Where warnings are fatal
    // the include is held in memory until its warnings are known: nothing reaches standard
    // output for an input that fails.
    std::optional<Failure> writeToStandardOutput(Prepared& prepared, const IncludeOptions& include,
                                                 std::vector<std::string>& warnings) const;

    // The include, written whole and then renamed into place, or held to be renamed with the
    // run's other outputs. The failure message, or none (where the include's warnings are
    // fatal, nothing is renamed).
    std::optional<Failure> writeFiles(const Job& job, Prepared& prepared,
                                      const IncludeOptions& include,
                                      std::vector<std::string>& warnings) const;

    // Writes the include into the sink; the failure message, or none. Every number fits a
    // byte and every colour has its number: those were checked before.
    static std::optional<Failure> writeInclude(ByteSink& sink, Prepared& prepared,
                                               const IncludeOptions& include);

    const CommandLineOptions& options_;
    const Console& console_;
    const RunPalette* palette_;
    const FrameData* frameData_;
    Palette indexNumbers_;
    Palette lastDac_;
    HeldOutputs* held_ = nullptr;
    TileCutter* tileCutter_ = nullptr;
    std::vector<std::string> filesRead_;
};

}  // namespace morvidex
