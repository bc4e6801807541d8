// The run: command line, then for each input: load, check, analyse, write, rename into place.
#include "driver/converter.h"

#include <filesystem>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "driver/console.h"
#include "driver/make_rule.h"
#include "driver/messages.h"
#include "driver/output_name.h"
#include "driver/platform_files.h"
#include "driver/test_hold.h"
#include "driver/warnings.h"
#include "image/analysed_image.h"
#include "image/colour_fusion.h"
#include "output/assembler_names.h"
#include "output/write_include_file.h"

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
std::vector<Job> planJobs(const CommandLineOptions& options) {
    std::vector<Job> jobs;
    for (const std::string& input : options.inputNames) {
        const OutputName name = makeOutputName(input);
        Job job{input, name.outputName, options.label.value_or(name.baseName),
                options.label.has_value()};
        const std::string stem = input == "-" ? job.label : name.baseName;
        if (options.output) {
            job.output = *options.output;
        } else if (options.outputDir) {
            job.output = (std::filesystem::path(*options.outputDir) / (stem + ".inc")).string();
        }
        jobs.push_back(job);
    }
    return jobs;
}

// Two inputs that would write the same include file; empty when there are none.
std::string findCollision(const std::vector<Job>& jobs) {
    std::map<std::string, const Job*> byOutput;
    for (const Job& job : jobs) {
        const std::string key = std::filesystem::path(job.output).lexically_normal().string();
        const auto [earlier, isNew] = byOutput.emplace(key, &job);
        if (!isNew) {
            return "inputs '" + earlier->second->input + "' and '" + job.input +
                   "' would both write '" + job.output + "'";
        }
    }
    return {};
}

class JobRunner {
  public:
    JobRunner(const CommandLineOptions& options, const Console& console)
        : options_(options), console_(console) {}

    // True when the include (and any depfile) was written.
    bool run(const Job& job) {
        try {
            return convert(job);
        } catch (const std::bad_alloc&) {
            // Whatever was being written is removed as the conversion unwinds.
            return fail(job, kNoMemory);
        }
    }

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
        return warnings.empty() || !console_.warningsAreFatal();
    }

    bool convert(const Job& job) {
        LoadedFile input;
        switch (loadInputFile(job.input, input)) {
            case LoadError::None:
                break;
            case LoadError::Open:
                return fail(job, kOpenFailed);
            case LoadError::Memory:
                return fail(job, kNoMemory);
            case LoadError::Read:
                return fail(job, kReadFailed);
        }
        holdAt("loaded");

        // A refused input creates and replaces nothing.
        AnalysedImage analysed;
        const ImageError error = analysed.analyse(input.view());
        if (input.changed()) {
            return fail(job, kReadFailed);
        }
        if (error != ImageError::None) {
            return fail(job, messageFor(error));
        }
        std::vector<std::string> warnings;
        if (!job.labelChosen && !isAssemblerName(job.label)) {
            warnings.push_back(labelWarning(job.label));
        }
        if (const auto fusion = findColourFusion(analysed)) {
            warnings.push_back(fusionWarning(*fusion));
        }
        if (console_.warningsAreFatal() && !warnings.empty()) {
            return warn(job, warnings);
        }

        const IncludeOptions include{options_.indexOffset, job.label, options_.equates};
        if (job.output == "-") {
            StandardOutput out;
            const IncludeFileResult result = writeIncludeFile(out, analysed, include);
            if (input.changed()) {
                return fail(job, kReadFailed);
            }
            if (!result.written) {
                return fail(job, kWriteFailed);
            }
            const std::vector<std::string> more = pixelWarnings(result.pixels);
            warnings.insert(warnings.end(), more.begin(), more.end());
            return warn(job, warnings);
        }

        AtomicOutputFile output;
        if (!output.create(job.output)) {
            return fail(job, kCreateFailed);
        }
        holdAt("created");
        const IncludeFileResult result = writeIncludeFile(output, analysed, include);
        if (input.changed()) {
            return fail(job, kReadFailed);
        }
        if (!result.written) {
            return fail(job, kWriteFailed);
        }
        const std::vector<std::string> more = pixelWarnings(result.pixels);
        warnings.insert(warnings.end(), more.begin(), more.end());
        if (console_.warningsAreFatal() && !warnings.empty()) {
            return warn(job, warnings);
        }
        holdAt("written");

        // The depfile is complete before the include appears, and appears right after it.
        AtomicOutputFile depfile;
        if (options_.depfile) {
            const std::string rule = makeRule(job.output, std::span(&job.input, 1));
            if (!depfile.create(*options_.depfile)) {
                return fail(job, kCreateFailed);
            }
            if (!depfile.write(rule)) {
                return fail(job, kWriteFailed);
            }
        }
        if (std::string_view failure = commit(output); !failure.empty()) {
            return fail(job, failure);
        }
        if (options_.depfile) {
            if (std::string_view failure = commit(depfile); !failure.empty()) {
                return fail(job, failure);
            }
        }
        return warn(job, warnings);
    }

    static std::string_view commit(AtomicOutputFile& file) {
        switch (file.commit()) {
            case AtomicOutputFile::CommitError::None:
                return {};
            case AtomicOutputFile::CommitError::Write:
                return kWriteFailed;
            case AtomicOutputFile::CommitError::Create:
                return kCreateFailed;
        }
        return kCreateFailed;
    }

    const CommandLineOptions& options_;
    const Console& console_;
};

}  // namespace

int Converter::run(std::span<const std::string_view> arguments) {
    try {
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

        const ParsedCommandLine parsed = parseCommandLine(arguments);
        if (!parsed.error.empty()) {
            printUsageError(parsed.error);
            return kExitUsage;
        }
        const CommandLineOptions& options = parsed.options;
        if (options.inputNames.empty()) {
            printMessage(kUsageText);
            printMessage(kOpenFailed);
            return kExitUsage;
        }
        if (options.outputDir && !isDirectory(*options.outputDir)) {
            printUsageError("option '--output-dir': '" + *options.outputDir +
                            "' is not a directory");
            return kExitUsage;
        }
        const std::vector<Job> jobs = planJobs(options);
        if (const std::string collision = findCollision(jobs); !collision.empty()) {
            printUsageError(collision);
            return kExitUsage;
        }

        installSignalCleanup();
        const Console console(jobs.size() > 1, options.output == "-", options.fatalWarnings);
        JobRunner runner(options, console);
        bool allWritten = true;
        for (const Job& job : jobs) {
            allWritten = runner.run(job) && allWritten;
        }
        return allWritten ? kExitSuccess : kExitFailure;
    } catch (const std::bad_alloc&) {
        printMessage(kNoMemory);
        return kExitFailure;
    }
}

}  // namespace morvidex
