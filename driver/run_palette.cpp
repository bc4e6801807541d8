// Reading, building and writing the run's palette.
#include "driver/run_palette.h"

#include <algorithm>
#include <vector>

#include "common/joined.h"
#include "driver/messages.h"
#include "driver/output_name.h"
#include "palette/palette_file.h"
#include "palette/palette_index.h"
#include "palette/palette_numbers.h"
#include "platform/atomic_output_file.h"
#include "platform/loaded_file.h"
#include "platform/platform_files.h"

namespace morvidex {

Outcome<RunPalette> loadGivenPalette(const CommandLineOptions& options) {
    const std::string& name = options.givenPalette()->file;
    LoadedFile file;
    const auto bound = [&name](std::span<const uint8_t> head) {
        return paletteFileBound(head, name);
    };
    std::string fault(faultOf(loadInputFile(name, file, bound)));
    if (fault.empty()) {
        PaletteRead read = readPaletteFile(file.view(), name);
        if (read) {
            const auto first = static_cast<uint16_t>(options.indexOffset + read->firstNumber);
            return RunPalette{name, std::move(*read), first, std::nullopt,
                              writableFormatOf(file.view(), name)};
        }
        fault = read.failure().message;
    }
    if (options.indexed) {
        return Failure{"option '--indexed': " + name + " is not an indexed picture: " + fault, {}};
    }
    return Failure{"The palette " + name + " cannot be used: " + fault, {}};
}

namespace {

// The numbers --reserve keeps out of what is given out.
void keepReserved(const CommandLineOptions& options, PaletteNumbers& numbers) {
    for (const auto& [low, high] : options.reserved) {
        for (size_t n = low; n <= high; ++n) {
            numbers.keep(n);
        }
    }
}

// The numbers a shared palette's colours can take: from the offset to 255, but the transparent
// number and those reserved.
PaletteNumbers sharedNumbers(const CommandLineOptions& options) {
    PaletteNumbers numbers(options.indexOffset);
    numbers.keep(options.transparentIndex);
    keepReserved(options, numbers);
    return numbers;
}

}  // namespace

Outcome<RunPalette> buildSharedPalette(const CommandLineOptions& options,
                                       std::span<const AnalysedImage* const> inputs) {
    std::vector<Rgb6> colours;
    std::vector<bool> seen(size_t{1} << 18, false);
    seen[0] = true;  // black leads the palette
    bool full = false;
    for (const AnalysedImage* analysed : inputs) {
        const ColourTable& table = analysed->table();
        full = full || table.count() == kMaxColours;
        for (ColourKey key : table.keys()) {
            const Rgb6 colour = rgb6Of(key);
            if (!seen[codeOf(colour)]) {
                seen[codeOf(colour)] = true;
                colours.push_back(colour);
            }
        }
    }
    if (sortsColours(colours.size())) {
        std::sort(colours.begin(), colours.end(),
                  [](Rgb6 a, Rgb6 b) { return codeOf(a) < codeOf(b); });
    }
    RunPalette shared{
        "(shared)", {}, static_cast<uint16_t>(options.indexOffset - 1), std::nullopt, std::nullopt};
    shared.palette.entries.push_back({});
    const PaletteNumbers numbers = sharedNumbers(options);
    for (const Rgb6& colour : colours) {
        // A kept number's entry stays black and is never found: the transparent number's is
        // the placeholder, a reserved one's held.
        for (size_t number = shared.first + shared.palette.entries.size();
             number < 256 && !numbers.isFree(number); ++number) {
            const auto entry = static_cast<uint16_t>(shared.palette.entries.size());
            if (options.transparentIndex == number) {
                shared.placeholder = entry;
            } else {
                shared.held.push_back(entry);
            }
            shared.palette.entries.push_back({});
        }
        shared.palette.entries.push_back(colour);
    }
    const size_t last = shared.first + shared.palette.entries.size() - 1;
    if (full || last > 255) {
        return Failure{"The shared palette needs " + std::string(full ? "over " : "") +
                           std::to_string(colours.size()) + " colours, more than " +
                           sharedNumbers(options).text() + " hold",
                       {}};
    }
    return shared;
}

namespace {

// The numbers --extend may give new colours: from the given palette's first free entry on, to
// 255 (entry k is written as the palette's first number plus k, which must stay a byte), but
// never the transparent number.
PaletteNumbers extensionNumbers(const CommandLineOptions& options, const Palette& palette,
                                size_t firstEntry) {
    PaletteNumbers numbers(options.indexOffset + palette.firstNumber + firstEntry);
    numbers.keep(options.transparentIndex);
    keepReserved(options, numbers);
    return numbers;
}

}  // namespace

std::pair<size_t, size_t> freeEntriesOf(const CommandLineOptions& options, const Palette& palette) {
    size_t first = palette.entries.size();
    if (first >= kDacEntries) {
        while (first > 0 && palette.entries[first - 1] == Rgb6{}) {
            --first;
        }
    }
    return {first, extensionNumbers(options, palette, first).freeCount()};
}

namespace {

// "The palette P has room for R more colours, but the inputs bring N it lacks (a.tga 3,
// b.tga 1): ..." and the way out: reducing the inputs' colours into the free entries, or,
// where there are none, mapping them onto the palette's own.
std::string tooFewFreeEntries(const std::string& palette, size_t room, size_t lacking,
                              std::span<const std::string> names, std::span<const size_t> brought) {
    std::string bringers;
    for (size_t i = 0; i < brought.size() && i < names.size(); ++i) {
        if (brought[i] > 0) {
            bringers = joined({bringers, bringers.empty() ? "" : ", ", names[i], " ",
                               std::to_string(brought[i])});
        }
    }
    const std::string fix =
        room > 0
            ? joined({"--colours=", std::to_string(room),
                      " reduces the inputs' colours into the free entries, the palette's own"
                      " kept as they are"})
            : std::string("--nearest in place of --extend maps them onto the palette's entries");
    return joined({"The palette ", palette, " has room for ", std::to_string(room),
                   " more colours, but the inputs bring ", std::to_string(lacking), " it lacks (",
                   bringers, "): ", fix});
}

}  // namespace

Outcome<RunPalette> extendPalette(const CommandLineOptions& options, const RunPalette& given,
                                  std::span<const std::string> names,
                                  std::span<const AnalysedImage* const> inputs) {
    RunPalette grown = given;
    const PaletteIndex index(given.palette);
    std::vector<bool> added(size_t{1} << 18, false);
    std::vector<Rgb6> colours;
    auto take = [&](Rgb6 colour) {
        if (index.find(colour) == PaletteIndex::kNone && !added[codeOf(colour)]) {
            added[codeOf(colour)] = true;
            colours.push_back(colour);
        }
    };
    std::vector<size_t> brought;  // how many of the new colours each input brings first
    for (const AnalysedImage* analysed : inputs) {
        const size_t before = colours.size();
        if (analysed->table().opaqueBlackSeen()) {
            take({});
        }
        for (ColourKey key : analysed->table().keys()) {
            take(rgb6Of(key));
        }
        brought.push_back(colours.size() - before);
    }
    const auto [first, room] = freeEntriesOf(options, given.palette);
    if (colours.size() > room) {
        return Failure{tooFewFreeEntries(given.name, room, colours.size(), names, brought), {}};
    }
    // Each new colour at the next free number; the transparent number's entry, where the new
    // colours pass it, is kept black and never found.
    const PaletteNumbers numbers = extensionNumbers(options, given.palette, first);
    const size_t base = options.indexOffset + given.palette.firstNumber;
    std::vector<Rgb6>& entries = grown.palette.entries;
    size_t entry = first;
    for (const Rgb6& colour : colours) {
        while (!numbers.isFree(base + entry)) {
            if (options.transparentIndex == base + entry) {
                grown.placeholder = static_cast<uint16_t>(entry);
            } else {
                grown.held.push_back(static_cast<uint16_t>(entry));
            }
            ++entry;
        }
        if (entries.size() <= entry) {
            entries.resize(entry + 1);
        }
        entries[entry++] = colour;
    }
    return grown;
}

std::optional<Failure> writeRunPalette(const CommandLineOptions& options, const Palette& dac,
                                       const RunPalette* used, AtomicOutputFile& file) {
    const std::string& name = *options.writePalette;
    PaletteFormat format = paletteFormatForName(name);
    const Palette* entries = &dac;
    Palette padded;
    if (options.extend() && used != nullptr && used->fileFormat &&
        entryIdentity(options.givenPalette()->file) == entryIdentity(name)) {
        // Written back over the palette read: its own entries (an extended palette's grown
        // ones), in its format, so that the next run reads the same palette again.
        format = options.paletteFormat.value_or(*used->fileFormat);
        entries = &used->palette;
        if (format == PaletteFormat::Act && used->palette.entries.size() < kDacEntries) {
            padded = used->palette;  // an .act file holds all 256 entries
            padded.entries.resize(kDacEntries);
            entries = &padded;
        }
    } else if (options.paletteFormat) {
        format = *options.paletteFormat;
    }
    // An include's block is labelled by the file's own name, so that it clashes with no
    // picture's block.
    const std::string bytes = formatPaletteFile(*entries, format, stemOf(name));
    if (!file.write(bytes)) {
        return fixedFailure(FixedText::WriteFailed, name);
    }
    return std::nullopt;
}

}  // namespace morvidex
