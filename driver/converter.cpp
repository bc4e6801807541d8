// The run: command line, then for each input: load, check, analyse, write, rename into place.
#include "driver/converter.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "driver/console.h"
#include "driver/held_outputs.h"
#include "driver/make_rule.h"
#include "driver/messages.h"
#include "driver/output_name.h"
#include "driver/reduce_colours.h"
#include "driver/run_files.h"
#include "driver/run_palette.h"
#include "driver/sheet_frames.h"
#include "driver/warnings.h"
#include "image/analysed_image.h"
#include "image/colour_count.h"
#include "image/colour_fusion.h"
#include "output/blocks/block_limits.h"
#include "output/memory_sink.h"
#include "output/write_include_file.h"
#include "palette/palette_file.h"
#include "palette/palette_index.h"
#include "palette/palette_match.h"
#include "platform/atomic_output_file.h"
#include "platform/loaded_file.h"
#include "platform/platform_files.h"
#include "platform/signal_cleanup.h"
#include "platform/standard_stream.h"
#include "platform/test_hold.h"

#ifndef MORVIDEX_VERSION
#define MORVIDEX_VERSION "0"
#endif

namespace morvidex {

namespace {

// One input and what it becomes.
struct Job {
    std::string input;
    std::string output;  // the include file's path, or "-" for standard output
    std::string label;
    bool labelChosen = false;  // --label gave it
};

// Where each input's include goes, and under which labels.
// The output file's extension for the format.
std::string_view extensionOf(const CommandLineOptions& options) {
    switch (options.format) {
        case OutputFormat::C:
            return ".h";
        case OutputFormat::Bin:
            return ".bin";
        case OutputFormat::Asm:
            break;
    }
    return kIncludeExtension;
}

std::vector<Job> planJobs(const CommandLineOptions& options) {
    std::vector<Job> jobs;
    for (const std::string& input : options.inputNames) {
        const OutputName name = makeOutputName(input, extensionOf(options), options.fullNames);
        // The labels come from the output's own name where -o gives one.
        const std::string stemLabel = options.output && !isStandardStream(*options.output)
                                          ? stemOf(*options.output)
                                          : name.baseName;
        Job job{input, name.outputName, options.label.value_or(stemLabel),
                options.label.has_value()};
        const std::string stem = isStandardStream(input) ? job.label : name.baseName;
        if (options.output) {
            job.output = *options.output;
        } else if (options.outputDir) {
            job.output = (std::filesystem::path(*options.outputDir) /
                          (stem + std::string(extensionOf(options))))
                             .string();
        }
        jobs.push_back(job);
    }
    return jobs;
}

// The files a depfile names: its targets, every file the run writes, and their
// prerequisites, every file it reads.
std::vector<std::string> ruleTargets(const CommandLineOptions& options,
                                     const std::vector<Job>& jobs) {
    std::vector<std::string> targets;
    for (const Job& job : jobs) {
        targets.push_back(job.output);
    }
    // A palette written back over the one read stays a prerequisite only: make would drop
    // a file that depends on itself with a warning.
    if (options.writePalette && !(options.palette && entryIdentity(*options.palette) ==
                                                         entryIdentity(*options.writePalette))) {
        targets.push_back(*options.writePalette);
    }
    return targets;
}

std::vector<std::string> ruleInputs(const CommandLineOptions& options,
                                    const std::vector<Job>& jobs) {
    std::vector<std::string> inputs;
    for (const Job& job : jobs) {
        inputs.push_back(job.input);
    }
    if (options.palette) {
        inputs.push_back(*options.palette);
    }
    if (options.framesFrom) {
        inputs.push_back(*options.framesFrom);
    }
    return inputs;
}

// Every file the run reads and writes, in the order the run names them.
std::vector<RunFile> runFiles(const CommandLineOptions& options, const std::vector<Job>& jobs) {
    std::vector<RunFile> files;
    if (options.palette) {
        files.push_back({RunFile::Kind::Palette, *options.palette});
    }
    if (options.framesFrom) {
        files.push_back({RunFile::Kind::FrameData, *options.framesFrom});
    }
    for (const Job& job : jobs) {
        files.push_back({RunFile::Kind::Input, job.input, job.input});
        files.push_back({RunFile::Kind::Include, job.output, job.input});
    }
    if (options.depfile) {
        files.push_back({RunFile::Kind::Depfile, *options.depfile});
    }
    if (options.writePalette) {
        files.push_back({RunFile::Kind::WrittenPalette, *options.writePalette});
    }
    return files;
}

// An input loaded and analysed.
struct Prepared {
    LoadedFile input;
    AnalysedImage analysed;
};

class JobRunner {
  public:
    JobRunner(const CommandLineOptions& options, const Console& console, const RunPalette* palette,
              const FrameData* frameData)
        : options_(options), console_(console), palette_(palette), frameData_(frameData) {}

    // Loads and analyses the input; none, its failure printed, when it is refused.
    std::unique_ptr<Prepared> prepare(const Job& job) {
        try {
            return load(job);
        } catch (const std::bad_alloc&) {
            fail(job, kNoMemory);
            return nullptr;
        }
    }

    // True when the include (and any depfile) was written.
    bool write(const Job& job, Prepared& prepared) {
        try {
            return convert(job, prepared);
        } catch (const std::bad_alloc&) {
            // Whatever was being written is removed as the conversion unwinds.
            return fail(job, kNoMemory);
        }
    }

    // The DAC as the last include written sets it, and the run's palette (none in the
    // default mode).
    const Palette& lastDac() const { return lastDac_; }
    const RunPalette* runPalette() const { return palette_; }

    // From now on each written output is held there, not renamed into place.
    void holdOutputsIn(HeldOutputs& held) { held_ = &held; }

  private:
    bool fail(const Job& job, std::string_view message) const {
        console_.failure(job.input, message);
        return false;
    }

    // Prints the warnings; false when they are fatal and the input must fail.
    bool warn(const Job& job, const std::vector<std::string>& warnings) const {
        for (const std::string& text : warnings) {
            console_.warning(job.input, text);
        }
        return !console_.warningsFail(warnings);
    }

    std::optional<ColourKey> transparentKey() const {
        if (!options_.transparent) {
            return std::nullopt;
        }
        const uint32_t rgb = *options_.transparent;
        const uint8_t bgr[] = {static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8),
                               static_cast<uint8_t>(rgb >> 16)};
        return keyOf(bgr);
    }

    // Opaque black is a colour of its own; not where black itself is the transparent colour.
    bool blackIsColour() const { return options_.opaqueBlack && transparentKey() != 0u; }

  public:
    // How each input is analysed.
    AnalysisRules rules() const {
        return {.threads = 0,
                .transparentKey = transparentKey().value_or(0),
                .alphaThreshold = options_.alphaThreshold,
                .blackIsColour = blackIsColour()};
    }

    // How --colours and --dither reduce the pictures.
    Reduction reduction() const {
        return {options_.colours.value_or(255), options_.dither.value_or(Dither::None), rules(),
                transparentKey()};
    }

  private:
    std::unique_ptr<Prepared> load(const Job& job) {
        auto prepared = std::make_unique<Prepared>();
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
        ImageError error = prepared->analysed.analyse(prepared->input.view(), rules());
        if (error == ImageError::None && options_.colours && !options_.sharedPalette) {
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
        return prepared;
    }

    // The include of one input: checked against the palette, warned about, then written.
    bool convert(const Job& job, Prepared& prepared) {
        std::vector<std::string> warnings;
        if (!job.labelChosen && !isLabelFor(options_.format, job.label)) {
            warnings.push_back(options_.format == OutputFormat::C ? cLabelWarning(job.label)
                                                                  : labelWarning(job.label));
        }
        const Picture& picture = prepared.analysed.picture();
        const Outcome<std::vector<FrameRect>> frames =
            framesOf(options_, frameData_, picture, transparentKey());
        if (!frames) {
            return fail(job, frames.failure().message);
        }
        IncludeOptions include = includeOptions(job);
        include.frames = *frames;
        include.frameSizes = frameData_ != nullptr;
        if (auto failure = blockLimitFailure(include, picture)) {
            return fail(job, *failure);
        }
        if (picture.translucentPixels > 0) {
            warnings.push_back(translucentWarning(picture.translucentPixels));
        }
        std::optional<PaletteIndex> index;
        if (palette_ != nullptr) {
            index.emplace(palette_->palette, palette_->placeholder);
            if (auto failure = numberByPalette(job, prepared, *index, include, warnings)) {
                return fail(job, failure->message);
            }
        } else {
            if (auto failure = numbersBeyondByte(prepared.analysed)) {
                return fail(job, *failure);
            }
            const ColourTable& table = prepared.analysed.table();
            const bool transparent =
                picture.transparent || (transparentKey() != 0u && table.excludedSeen());
            if (!include.blackIsColour && transparent && table.opaqueBlackSeen()) {
                warnings.push_back(blackAndTransparentWarning());
            }
            if (const auto fusion = findColourFusion(prepared.analysed)) {
                warnings.push_back(fusionWarning(*fusion, *frames));
            }
        }
        if (console_.warningsFail(warnings)) {
            return warn(job, warnings);
        }
        lastDac_ = dacOf(prepared.analysed, include);
        const std::optional<std::string_view> failure =
            isStandardStream(job.output) ? writeToStandardOutput(prepared, include, warnings)
                                         : writeFiles(job, prepared, include, warnings);
        if (failure) {
            return fail(job, *failure);
        }
        return warn(job, warnings);
    }

    // The include's options, before any palette is applied.
    IncludeOptions includeOptions(const Job& job) const {
        IncludeOptions include{options_.indexOffset, job.label, options_.equates};
        include.noPalette = options_.noPalette;
        include.transparentKey = transparentKey();
        include.format = options_.format;
        include.syntax = options_.syntax.value_or(AsmSyntax::Nasm);
        include.blackIsColour = blackIsColour();
        include.planar = options_.planar;
        include.sprite = options_.sprite;
        include.cpu = options_.cpu.value_or(Cpu::I8086);
        return include;
    }

    // In the default mode: why the pixel numbers would not fit a byte, or none when they do.
    std::optional<std::string> numbersBeyondByte(const AnalysedImage& analysed) const {
        const ColourTable& table = analysed.table();
        uint64_t colours = table.count();
        if (colours == 0 || options_.indexOffset + colours - 1 <= 255) {
            return std::nullopt;
        }
        if (colours == kMaxColours) {
            colours = std::max(colours,
                               countColours(analysed.picture(), transparentKey(), blackIsColour()));
        }
        return tooManyColoursMessage(colours, options_.indexOffset);
    }

    // Numbers the include by the run's palette, through `index`; the failure when a colour
    // is not in it.
    std::optional<Failure> numberByPalette(const Job& job, Prepared& prepared, PaletteIndex& index,
                                           IncludeOptions& include,
                                           std::vector<std::string>& warnings) const {
        std::optional<PaletteMatch> dithered;
        if (options_.nearest && options_.dither.value_or(Dither::None) != Dither::None) {
            // What the plain mapping would take nearest, told in the warning; then the
            // picture dithered onto the palette, whose colours it then holds alone.
            PaletteIndex plain(palette_->palette, palette_->placeholder);
            dithered =
                matchPalette(prepared.analysed.picture(), plain, include.transparentKey, true);
            if (const ImageError error =
                    ditherOntoPalette(prepared.analysed, palette_->palette, reduction());
                error != ImageError::None) {
                return Failure{std::string(messageFor(error)), job.input};
            }
        }
        const AnalysedImage& analysed = prepared.analysed;
        std::optional<PaletteMatch> match;
        if (!options_.nearest) {
            match = matchPaletteByTable(analysed.picture(), analysed.table(), index);
        }
        if (!match) {
            match =
                matchPalette(analysed.picture(), index, include.transparentKey, options_.nearest);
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
        size_t highest = 0;
        for (size_t entry = 0; entry < match->used.size(); ++entry) {
            highest = match->used.test(entry) ? entry : highest;
        }
        if (match->used.any() && palette_->first + highest > 255) {
            return Failure{paletteNumbersMessage(palette_->first + highest, options_.indexOffset),
                           job.input};
        }
        include.palette = &palette_->palette;
        include.paletteIndex = &index;
        include.paletteFirst = palette_->first;
        include.transparentNumber = options_.transparentIndex.value_or(0);
        include.coloursUsed = static_cast<uint16_t>(match->used.count());
        return std::nullopt;
    }

    // The include on standard output; the failure message, or none. Where warnings are fatal
    // the include is held in memory until its warnings are known: nothing reaches standard
    // output for an input that fails.
    std::optional<std::string_view> writeToStandardOutput(
        Prepared& prepared, const IncludeOptions& include,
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
            return kWriteFailed;
        }
        return std::nullopt;
    }

    // The include, written whole and then renamed into place, or held to be renamed with the
    // run's other outputs. The failure message, or none (where the include's warnings are
    // fatal, nothing is renamed).
    std::optional<std::string_view> writeFiles(const Job& job, Prepared& prepared,
                                               const IncludeOptions& include,
                                               std::vector<std::string>& warnings) const {
        auto output = std::make_unique<AtomicOutputFile>();
        if (!output->create(job.output)) {
            return kCreateFailed;
        }
        if (options_.keepUnchanged) {
            output->keepIfUnchanged();
        }
        holdAt("created");
        if (const auto failure = writeInclude(*output, prepared, include)) {
            return failure;
        }
        if (console_.warningsFail(warnings)) {
            return std::nullopt;  // the warnings fail the input; nothing is renamed into place
        }
        holdAt("written");
        if (held_ != nullptr) {
            held_->add(std::move(output), job.input);
            return std::nullopt;
        }
        return messageFor(output->commit());
    }

    // Writes the include into the sink; the failure message, or none. Every number fits a
    // byte and every colour has its number: those were checked before.
    static std::optional<std::string_view> writeInclude(ByteSink& sink, Prepared& prepared,
                                                        const IncludeOptions& include) {
        const bool written = writeIncludeFile(sink, prepared.analysed, include);
        if (prepared.input.changed()) {
            return kReadFailed;
        }
        if (!written) {
            return kWriteFailed;
        }
        return std::nullopt;
    }

    const CommandLineOptions& options_;
    const Console& console_;
    const RunPalette* palette_;
    const FrameData* frameData_;
    Palette lastDac_;
    HeldOutputs* held_ = nullptr;
};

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

// A name the depfile would hold that make cannot read, or none.
std::optional<std::string> depfileRefusal(const CommandLineOptions& options,
                                          const std::vector<Job>& jobs) {
    if (!options.depfile) {
        return std::nullopt;
    }
    auto refusal = [](const std::string& name, bool target) -> std::optional<std::string> {
        const std::optional<std::string> what = unwritableInRule(name, target);
        if (!what) {
            return std::nullopt;
        }
        return "option '--depfile': make cannot read the name '" + name + "' (it holds " + *what +
               ")";
    };
    for (const std::string& target : ruleTargets(options, jobs)) {
        if (auto text = refusal(target, true)) {
            return text;
        }
    }
    for (const std::string& input : ruleInputs(options, jobs)) {
        if (auto text = refusal(input, false)) {
            return text;
        }
    }
    return std::nullopt;
}

// What keeps the run from starting once the options are read (no input, an output folder
// that is not one, two inputs writing one file), printed; the exit status then.
std::optional<int> refuseRun(const CommandLineOptions& options, const std::vector<Job>& jobs) {
    if (options.inputNames.empty()) {
        printMessage(kUsageText);
        printMessage(kOpenFailed);
        return kExitUsage;
    }
    if (options.outputDir && !isDirectory(*options.outputDir)) {
        printUsageError("option '--output-dir': '" + *options.outputDir + "' is not a directory");
        return kExitUsage;
    }
    if (const auto collision = findFileClash(runFiles(options, jobs))) {
        printUsageError(*collision);
        return kExitUsage;
    }
    if (const auto unwritable = depfileRefusal(options, jobs)) {
        printUsageError(*unwritable);
        return kExitUsage;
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
                         const Console& console, HeldOutputs& held) {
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
    if (!depfile->write(makeRule(ruleTargets(options, jobs), ruleInputs(options, jobs)))) {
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
    held.add(std::move(file), *options.writePalette);
    return true;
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
    allWritten = writePaletteIfAsked(options, runner, console, std::move(paletteFile), held) &&
                 writeDepfileIfAsked(options, jobs, console, held) && held.commitAll(console);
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
    const Outcome<RunPalette> palette = given != nullptr ? extendPalette(options, *given, analysed)
                                                         : buildSharedPalette(options, analysed);
    if (!palette) {
        console.report(palette.failure());
        return kExitFailure;
    }
    HeldOutputs held;
    JobRunner runner(options, console, &*palette, frameData);
    runner.holdOutputsIn(held);
    for (size_t i = 0; i < jobs.size(); ++i) {
        if (!runner.write(jobs[i], *prepared[i])) {
            return kExitFailure;  // the outputs held so far are removed
        }
    }
    const bool allWritten =
        writePaletteIfAsked(options, runner, console, std::move(paletteFile), held) &&
        writeDepfileIfAsked(options, jobs, console, held) && held.commitAll(console);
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
        const Console console(jobs.size() > 1, namesStandardStream(options.output),
                              options.fatalWarnings);
        std::optional<Outcome<FrameData>> frameData;
        if (options.framesFrom) {
            frameData = loadFrameData(*options.framesFrom);
            if (!*frameData) {
                console.report(frameData->failure());
                return kExitFailure;
            }
        }
        const FrameData* frames = frameData ? &**frameData : nullptr;
        if (options.sharedPalette) {
            return convertTogether(options, jobs, console, frames, nullptr);
        }
        if (options.palette) {
            const Outcome<RunPalette> palette = loadGivenPalette(options);
            if (!palette) {
                console.report(palette.failure());
                return kExitFailure;
            }
            if (options.extend) {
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
