// The run loop: the command line read and the run planned, then each input's job in turn
// (or all of them together, for one palette), the palette and the depfile, and the outputs
// renamed into place.
#include "driver/converter.h"

#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "driver/console.h"
#include "driver/held_outputs.h"
#include "driver/job_runner.h"
#include "driver/make_rule.h"
#include "driver/messages.h"
#include "driver/reduce_colours.h"
#include "driver/run_palette.h"
#include "driver/run_plan.h"
#include "driver/sheet_frames.h"
#include "image/analysed_image.h"
#include "platform/atomic_output_file.h"
#include "platform/platform_files.h"
#include "platform/signal_cleanup.h"
#include "platform/standard_stream.h"
#include "platform/test_hold.h"

#ifndef MORVIDEX_VERSION
#define MORVIDEX_VERSION "0"
#endif

namespace morvidex {

namespace {

// --help and --version, looked for before anything else: the exit status where one is given.
std::optional<int> answerHelpOrVersion(std::span<const std::string_view> arguments) {
    for (std::string_view word : arguments) {
        if (word == "--help") {
            printMessage(std::string(kUsageText) + std::string(optionHelp()));
            return kExitSuccess;
        }
        if (word == "--version") {
            printMessage("morvidex " MORVIDEX_VERSION "\n");
            return kExitSuccess;
        }
    }
    return std::nullopt;
}

// The file --write-palette names, created before any include is renamed into place, so that
// a folder that is missing or cannot be written refuses the run first; none where it is not
// asked for. False, the failure printed, when it cannot be created.
bool createPaletteFile(const CommandLineOptions& options, const Console& console,
                       std::unique_ptr<AtomicOutputFile>& file) {
    if (!options.writePalette) {
        return true;
    }
    file = std::make_unique<AtomicOutputFile>();
    if (!file->create(*options.writePalette)) {
        console.failure(*options.writePalette, kCreateFailed);
        return false;
    }
    if (options.keepUnchanged) {
        file->keepIfUnchanged();
    }
    return true;
}

// The make rule of the whole run, written and held with the other outputs, once every input
// was written; false, the failure printed, when it cannot be.
bool writeDepfileIfAsked(const CommandLineOptions& options, const std::vector<Job>& jobs,
                         const Console& console, HeldOutputs& held,
                         const std::vector<std::string>& alsoRead) {
    if (!options.depfile) {
        return true;
    }
    auto depfile = std::make_unique<AtomicOutputFile>();
    if (!depfile->create(*options.depfile)) {
        console.failure(*options.depfile, kCreateFailed);
        return false;
    }
    if (options.keepUnchanged) {
        depfile->keepIfUnchanged();
    }
    std::vector<std::string> inputs = ruleInputs(options, jobs);
    inputs.insert(inputs.end(), alsoRead.begin(), alsoRead.end());
    if (!depfile->write(makeRule(ruleTargets(options, jobs), inputs, options.phonyTargets))) {
        console.failure(*options.depfile, kWriteFailed);
        return false;
    }
    holdAt("depfile");
    held.add(std::move(depfile), *options.depfile);
    return true;
}

// The palette the run used, written into its file and held with the other outputs.
bool writePaletteIfAsked(const CommandLineOptions& options, const JobRunner& runner,
                         const Console& console, std::unique_ptr<AtomicOutputFile> file,
                         HeldOutputs& held) {
    if (!file) {
        return true;
    }
    if (const auto failure =
            writeRunPalette(options, runner.lastDac(), runner.runPalette(), *file)) {
        console.report(*failure);
        return false;
    }
    held.addFirst(std::move(file), *options.writePalette);
    return true;
}

// The one tile set of --write-tiles, which the runner cuts every level into; none without it.
std::unique_ptr<TileCutter> tileCutterFor(const CommandLineOptions& options, JobRunner& runner) {
    if (!options.writeTiles && !options.tileset) {
        return nullptr;
    }
    const auto [width, height] = *options.tiles;
    auto cutter = std::make_unique<TileCutter>(
        TileRules{width, height, options.tileFlips, options.emptyTile}, true);
    runner.cutTilesInto(*cutter);
    return cutter;
}

// One input after another, each numbered by its own colours or the given palette; each
// include renamed into place as soon as it is written, the palette last.
int convertEach(const CommandLineOptions& options, const std::vector<Job>& jobs,
                const Console& console, const RunPalette* palette, const FrameData* frameData) {
    std::unique_ptr<AtomicOutputFile> paletteFile;
    if (!createPaletteFile(options, console, paletteFile)) {
        return kExitFailure;
    }
    JobRunner runner(options, console, palette, frameData);
    HeldOutputs held;
    if (options.depfile) {
        runner.holdOutputsIn(held);  // the includes appear with their rule, once it is written
    }
    std::unique_ptr<TileCutter> tiles = tileCutterFor(options, runner);
    if (options.tileset && !runner.seedTileSet()) {
        return kExitFailure;
    }
    bool allWritten = true;
    for (const Job& job : jobs) {
        std::unique_ptr<Prepared> prepared = runner.prepare(job);
        allWritten = prepared && runner.write(job, *prepared) && allWritten;
    }
    if (!allWritten) {
        // The includes that were written go into place; the palette and the rule, which
        // speak of every input, do not.
        held.commitAll(console);
        return kExitFailure;
    }
    allWritten = (!options.writeTiles || runner.writeTileSet(held)) &&
                 writePaletteIfAsked(options, runner, console, std::move(paletteFile), held) &&
                 writeDepfileIfAsked(options, jobs, console, held, runner.filesRead()) &&
                 held.commitAll(console);
    return allWritten ? kExitSuccess : kExitFailure;
}

// All or nothing: every input is read, and the palette of them all made, before any include
// is written (the shared palette, or with `given` that palette extended); every output is
// written before the first is renamed into place.
int convertTogether(const CommandLineOptions& options, const std::vector<Job>& jobs,
                    const Console& console, const FrameData* frameData, const RunPalette* given) {
    std::unique_ptr<AtomicOutputFile> paletteFile;
    if (!createPaletteFile(options, console, paletteFile)) {
        return kExitFailure;
    }
    std::vector<std::unique_ptr<Prepared>> prepared;
    JobRunner reader(options, console, nullptr, frameData);
    for (const Job& job : jobs) {
        prepared.push_back(reader.prepare(job));
        if (!prepared.back()) {
            return kExitFailure;
        }
    }
    if (options.colours) {
        std::vector<AnalysedImage*> images;
        for (const auto& input : prepared) {
            images.push_back(&input->analysed);
        }
        // The colours a shared palette has anyway (black), or the given palette's; an
        // extended palette's free entries bound how many more there can be.
        std::vector<Rgb6> fixed(1);
        Reduction reduction = reader.reduction();
        if (given != nullptr) {
            fixed = given->palette.entries;
            reduction.colours = static_cast<uint16_t>(
                std::min<size_t>(reduction.colours, freeEntriesOf(options, given->palette).second));
        }
        if (const ImageError error = reduceColoursTogether(images, reduction, fixed);
            error != ImageError::None) {
            console.runFailure(messageFor(error));
            return kExitFailure;
        }
    }
    std::vector<const AnalysedImage*> analysed;
    for (const auto& input : prepared) {
        analysed.push_back(&input->analysed);
    }
    std::vector<std::string> names;
    for (const Job& job : jobs) {
        names.push_back(job.input);
    }
    const Outcome<RunPalette> palette = given != nullptr
                                            ? extendPalette(options, *given, names, analysed)
                                            : buildSharedPalette(options, analysed);
    if (!palette) {
        console.report(palette.failure());
        return kExitFailure;
    }
    HeldOutputs held;
    JobRunner runner(options, console, &*palette, frameData);
    runner.holdOutputsIn(held);
    std::unique_ptr<TileCutter> tiles = tileCutterFor(options, runner);
    if (options.tileset && !runner.seedTileSet()) {
        return kExitFailure;
    }
    for (size_t i = 0; i < jobs.size(); ++i) {
        if (!runner.write(jobs[i], *prepared[i])) {
            return kExitFailure;  // the outputs held so far are removed
        }
    }
    const bool allWritten =
        (!options.writeTiles || runner.writeTileSet(held)) &&
        writePaletteIfAsked(options, runner, console, std::move(paletteFile), held) &&
        writeDepfileIfAsked(options, jobs, console, held, reader.filesRead()) &&
        held.commitAll(console);
    return allWritten ? kExitSuccess : kExitFailure;
}

}  // namespace

int Converter::run(std::span<const std::string_view> arguments) {
    try {
        if (const auto status = answerHelpOrVersion(arguments)) {
            return *status;
        }
        const Outcome<CommandLineOptions> parsed = parseCommandLine(arguments);
        if (!parsed) {
            printUsageError(parsed.failure().message);
            return kExitUsage;
        }
        const CommandLineOptions& options = *parsed;
        const std::vector<Job> jobs = planJobs(options);
        if (const auto status = refuseRun(options, jobs)) {
            return *status;
        }

        installSignalCleanup();
        const Console console(jobs.size() > 1, options.output && options.output->isStandardOutput(),
                              options.fatalWarnings);
        std::optional<Outcome<FrameData>> frameData;
        if (options.framesFrom && !options.framesBeside()) {
            frameData = loadFrameData(*options.framesFrom);
            if (!*frameData) {
                console.report(frameData->failure());
                return kExitFailure;
            }
        }
        const FrameData* frames = frameData ? &**frameData : nullptr;
        if (options.sharedPalette()) {
            return convertTogether(options, jobs, console, frames, nullptr);
        }
        if (options.givenPalette()) {
            const Outcome<RunPalette> palette = loadGivenPalette(options);
            if (!palette) {
                console.report(palette.failure());
                return kExitFailure;
            }
            if (options.extend()) {
                return convertTogether(options, jobs, console, frames, &*palette);
            }
            return convertEach(options, jobs, console, &*palette, frames);
        }
        return convertEach(options, jobs, console, nullptr, frames);
    } catch (const std::bad_alloc&) {
        printMessage(kNoMemory);
        return kExitFailure;
    }
}

}  // namespace morvidex
