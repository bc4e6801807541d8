// Planning the run: each input's job and the files the run names.
#include "driver/run_plan.h"

#include <filesystem>

#include "driver/console.h"
#include "driver/converter.h"
#include "driver/make_rule.h"
#include "driver/messages.h"
#include "driver/output_name.h"
#include "driver/tiled_input.h"
#include "palette/palette_file.h"
#include "platform/platform_files.h"
#include "platform/standard_stream.h"

namespace morvidex {

namespace {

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

}  // namespace

std::vector<Job> planJobs(const CommandLineOptions& options) {
    std::vector<Job> jobs;
    for (const std::string& input : options.inputNames) {
        const OutputName name = makeOutputName(input, extensionOf(options), options.fullNames);
        // The labels come from the output's own name where -o gives one.
        const std::string stemLabel = options.output && !options.output->isStandardOutput()
                                          ? stemOf(options.output->path())
                                          : name.baseName;
        Job job{input, OutputTarget(name.outputName), options.label.value_or(stemLabel),
                options.label.has_value()};
        const std::string stem = isStandardStream(input) ? job.label : name.baseName;
        if (options.output) {
            job.output = *options.output;
        } else if (options.outputDir) {
            job.output = OutputTarget((std::filesystem::path(*options.outputDir) /
                                       (stem + std::string(extensionOf(options))))
                                          .string());
        }
        if ((options.tiles || isTiledMapName(input)) && !options.writeTiles &&
            options.format == OutputFormat::Bin && !job.output.isStandardOutput()) {
            job.mapOutput =
                std::filesystem::path(job.output.path()).replace_extension(".map").string();
        }
        if (options.framesBeside()) {
            job.frameData = std::filesystem::path(input).replace_extension(".json").string();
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
        targets.push_back(job.output.path());
        if (!job.mapOutput.empty()) {
            targets.push_back(job.mapOutput);
        }
    }
    if (options.writeTiles) {
        targets.push_back(*options.writeTiles);
    }
    // A palette written back over the one read stays a prerequisite only: make would drop
    // a file that depends on itself with a warning.
    if (options.writePalette &&
        !(options.givenPalette() &&
          entryIdentity(options.givenPalette()->file) == entryIdentity(*options.writePalette))) {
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
    if (const GivenPaletteMode* given = options.givenPalette()) {
        inputs.push_back(given->file);
    }
    if (options.framesFrom && !options.framesBeside()) {
        inputs.push_back(*options.framesFrom);
    }
    if (options.tileset) {
        inputs.push_back(*options.tileset);
    }
    for (const Job& job : jobs) {
        if (!job.frameData.empty()) {
            inputs.push_back(job.frameData);
        }
    }
    return inputs;
}

namespace {

// Every file the run reads and writes, in the order the run names them.
std::vector<RunFile> runFiles(const CommandLineOptions& options, const std::vector<Job>& jobs) {
    std::vector<RunFile> files;
    if (const GivenPaletteMode* given = options.givenPalette()) {
        files.push_back({RunFile::Kind::Palette, given->file});
    }
    if (options.framesFrom && !options.framesBeside()) {
        files.push_back({RunFile::Kind::FrameData, *options.framesFrom});
    }
    for (const Job& job : jobs) {
        if (!job.frameData.empty()) {
            files.push_back({RunFile::Kind::FrameData, job.frameData, job.input});
        }
        files.push_back({RunFile::Kind::Input, job.input, job.input});
        files.push_back({RunFile::Kind::Include, job.output.path(), job.input});
        if (!job.mapOutput.empty()) {
            files.push_back({RunFile::Kind::Map, job.mapOutput, job.input});
        }
    }
    if (options.depfile) {
        files.push_back({RunFile::Kind::Depfile, *options.depfile});
    }
    if (options.writePalette) {
        files.push_back({RunFile::Kind::WrittenPalette, *options.writePalette});
    }
    if (options.writeTiles) {
        files.push_back({RunFile::Kind::WrittenTiles, *options.writeTiles});
    }
    if (options.tileset) {
        files.push_back({RunFile::Kind::Tileset, *options.tileset});
    }
    return files;
}

// A name the depfile would hold that make cannot read, or none.
std::optional<Failure> depfileRefusal(const CommandLineOptions& options,
                                      const std::vector<Job>& jobs) {
    if (!options.depfile) {
        return std::nullopt;
    }
    auto refusal = [](const std::string& name, bool target) -> std::optional<Failure> {
        const std::optional<std::string> what = unwritableInRule(name, target);
        if (!what) {
            return std::nullopt;
        }
        return Failure{
            "option '--depfile': make cannot read the name '" + name + "' (it holds " + *what + ")",
            {}};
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

}  // namespace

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
        printUsageError(messageOf(*collision));
        return kExitUsage;
    }
    if (const auto unwritable = depfileRefusal(options, jobs)) {
        printUsageError(messageOf(*unwritable));
        return kExitUsage;
    }
    return std::nullopt;
}

}  // namespace morvidex
