// The run: command line, load, check, analyse, write, rename into place.
#include "driver/converter.h"

#include <new>
#include <string>

#include "driver/command_line.h"
#include "driver/messages.h"
#include "driver/output_name.h"
#include "driver/platform_files.h"
#include "driver/test_hold.h"
#include "image/analysed_image.h"
#include "output/write_include_file.h"

#ifndef MORVIDEX_VERSION
#define MORVIDEX_VERSION "0"
#endif

namespace morvidex {

namespace {

int fail(std::string_view message) {
    printMessage(message);
    return kExitFailure;
}

void printWarnings(const PixelBlockStats& stats) {
    if (stats.missingPixels > 0) {
        printWarning(std::string(kWarningPrefix) + std::to_string(stats.missingPixels) +
                     " pixel(s) have colours beyond the first 999 and are written as 0; the first"
                     " is at x " +
                     std::to_string(stats.firstMissingX) + ", y " +
                     std::to_string(stats.firstMissingY) + "\n");
    }
    if (stats.oversizedValues > 0) {
        printWarning(std::string(kWarningPrefix) + std::to_string(stats.oversizedValues) +
                     " pixel value(s) are above 255 and do not fit a byte\n");
    }
}

}  // namespace

int Converter::run(std::span<const std::string_view> arguments) {
    // Memory can run out in any allocation of the run; the output being written is then
    // removed as the run unwinds, and the message is the one for want of memory.
    try {
        return runOrThrow(arguments);
    } catch (const std::bad_alloc&) {
        return fail(kNoMemory);
    }
}

int Converter::runOrThrow(std::span<const std::string_view> arguments) {
    for (std::string_view word : arguments) {
        if (word == "--help") {
            printMessage(kUsageText);
            return kExitSuccess;
        }
        if (word == "--version") {
            printMessage("morvidex " MORVIDEX_VERSION "\n");
            return kExitSuccess;
        }
    }

    const CommandLineOptions options = parseCommandLine(arguments);
    if (!options.inputName) {
        printMessage(kUsageText);
        printMessage(kOpenFailed);
        return kExitUsage;
    }
    installSignalCleanup();

    LoadedFile input;
    switch (loadInputFile(*options.inputName, input)) {
        case LoadError::None:
            break;
        case LoadError::Open:
            return fail(kOpenFailed);
        case LoadError::Memory:
            return fail(kNoMemory);
        case LoadError::Read:
            return fail(kReadFailed);
    }
    holdAt("loaded");

    // A refused input creates and replaces nothing.
    AnalysedImage analysed;
    const ImageError error = analysed.analyse(input.view());
    if (input.changed()) {
        return fail(kReadFailed);
    }
    if (error != ImageError::None) {
        return fail(messageFor(error));
    }

    const OutputName name = makeOutputName(*options.inputName);
    AtomicOutputFile output;
    if (!output.create(name.outputName)) {
        return fail(kCreateFailed);
    }
    holdAt("created");
    const IncludeFileResult result =
        writeIncludeFile(output, analysed, options.indexOffset, name.baseName);
    if (input.changed()) {
        return fail(kReadFailed);
    }
    if (!result.written) {
        return fail(kWriteFailed);
    }
    holdAt("written");
    switch (output.commit()) {
        case AtomicOutputFile::CommitError::None:
            break;
        case AtomicOutputFile::CommitError::Write:
            return fail(kWriteFailed);
        case AtomicOutputFile::CommitError::Create:
            return fail(kCreateFailed);
    }
    printWarnings(result.pixels);
    return kExitSuccess;
}

}  // namespace morvidex
