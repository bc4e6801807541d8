// Formatting and routing the run's messages.
#include "driver/console.h"

#include "driver/messages.h"
#include "platform/platform_files.h"

namespace morvidex {

void Console::failure(std::string_view input, std::string_view message) const {
    std::string text = severalInputs_ ? std::string(input) + ": " + std::string(message) + "\n"
                                      : std::string(message);
    // Standard output carries the include here, so a message printed there would land in the
    // middle of its text.
    if (includeOnStandardOutput_) {
        printWarning(text);
    } else {
        printMessage(text);
    }
}

void Console::runFailure(std::string_view message) const {
    std::string text(message);
    // With several inputs other messages can follow on the same stream, so this one ends its line.
    if (severalInputs_) {
        text += "\n";
    }
    if (includeOnStandardOutput_) {
        printWarning(text);
    } else {
        printMessage(text);
    }
}

void Console::report(const Failure& failure) const {
    if (failure.file.empty()) {
        runFailure(messageOf(failure));
    } else {
        // The parameter hides the method of the same name, so the call needs this->.
        this->failure(failure.file, messageOf(failure));
    }
}

void Console::warning(std::string_view input, std::string_view text) const {
    // Fatal warnings change only the prefix here; warningsFail is what tells whether the input
    // fails.
    std::string line(warningsAreFatal_ ? kErrorPrefix : kWarningPrefix);
    if (severalInputs_) {
        line += std::string(input) + ": ";
    }
    line += std::string(text) + "\n";
    printWarning(line);
}

void printUsageError(std::string_view text) {
    printWarning("morvidex: " + std::string(text) + "\nTry 'morvidex --help'.\n");
}

}  // namespace morvidex
