// Where the run's messages go. One input: each failure message on standard output as it is,
// with no line end. Several inputs: "INPUT: message" and a line end, and warnings name their
// input. With the include going to standard output, failure messages go to standard error.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/outcome.h"

namespace morvidex {

class Console {
  public:
    Console(bool severalInputs, bool includeOnStandardOutput, bool warningsAreFatal)
        : severalInputs_(severalInputs),
          includeOnStandardOutput_(includeOnStandardOutput),
          warningsAreFatal_(warningsAreFatal) {}

    void failure(std::string_view input, std::string_view message) const;

    // A failure of the whole run (a palette that cannot be used, say), as a failure message.
    void runFailure(std::string_view message) const;

    // A failure, as one of its input's or file's where it names one, else as the run's.
    void report(const Failure& failure) const;

    // "morvidex: warning: " (or "morvidex: error: " where warnings are fatal), the input when
    // there are several, the text and a newline, on standard error.
    void warning(std::string_view input, std::string_view text) const;

    bool warningsAreFatal() const { return warningsAreFatal_; }

    // Whether an input's warnings fail it: some were given and warnings are fatal.
    bool warningsFail(const std::vector<std::string>& warnings) const {
        return warningsAreFatal_ && !warnings.empty();
    }

  private:
    bool severalInputs_;
    bool includeOnStandardOutput_;
    bool warningsAreFatal_;
};

// A command-line error: "morvidex: TEXT", then "Try 'morvidex --help'.", on standard error.
void printUsageError(std::string_view text);

}  // namespace morvidex
