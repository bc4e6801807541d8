// The palette of a palette mode's run: read from a --palette file, or built from every
// input for --shared-palette; and the palette the run used, written for --write-palette.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/outcome.h"
#include "driver/command_line.h"
#include "image/analysed_image.h"
#include "palette/palette.h"
#include "palette/palette_file.h"
#include "platform/atomic_output_file.h"

namespace morvidex {

// The palette every include of a palette mode uses: a given one, or the shared one.
struct RunPalette {
    std::string name;  // the file it came from, for messages
    Palette palette;
    uint16_t first = 0;                       // the number of entry 0
    std::optional<uint16_t> placeholder;      // an entry kept for the transparent number
    std::optional<PaletteFormat> fileFormat;  // a given palette's, where it can be written back
    std::vector<uint16_t> held = {};          // entries kept black for --reserve's numbers
};

// The palette a --palette file gives, or why it cannot be used.
Outcome<RunPalette> loadGivenPalette(const CommandLineOptions& options);

// The palette of every input's colours: black, then every distinct non-black 6-bit colour
// in the order the single-image table uses, numbered from the offset (black one below), the
// transparent number kept free of colours; or the failure when they do not fit.
Outcome<RunPalette> buildSharedPalette(const CommandLineOptions& options,
                                       std::span<const AnalysedImage* const> inputs);

// The given palette grown by every input's colours it lacks (--extend): its entries keep
// their numbers, each new colour (input after input, each input's in the order its table
// sorts them) takes the next free entry: after the last entry that is not black where the
// palette fills the DAC, else after its last entry. Where the free entries are too few, the
// failure names both counts, the inputs that bring the new colours (`names`, one an input)
// and the way out.
Outcome<RunPalette> extendPalette(const CommandLineOptions& options, const RunPalette& given,
                                  std::span<const std::string> names,
                                  std::span<const AnalysedImage* const> inputs);

// The entries of the given palette that --extend may fill: their first, and how many.
std::pair<size_t, size_t> freeEntriesOf(const CommandLineOptions& options, const Palette& palette);

// Writes the palette the run used into the file created for it (--write-palette), to be
// renamed into place with the run's other outputs; the failure, naming the file, when it
// cannot be written.
std::optional<Failure> writeRunPalette(const CommandLineOptions& options, const Palette& dac,
                                       const RunPalette* used, AtomicOutputFile& file);

}  // namespace morvidex
