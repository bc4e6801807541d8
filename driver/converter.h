// The run, from the command line to the finished include files.
#pragma once

#include <span>
#include <string_view>

namespace morvidex {

enum ExitStatus : int {
    kExitSuccess = 0,
    kExitFailure = 1,  // an input could not be read or converted, or its output written
    kExitUsage = 2,    // no input name, or options that cannot be followed
};

class Converter {
  public:
    // The program's arguments, without the program name. Prints the usage text, failure
    // messages or warnings as the run requires, and returns the exit status.
    int run(std::span<const std::string_view> arguments);
};

}  // namespace morvidex
