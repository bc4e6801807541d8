// One conversion, from the command line to the finished include file.
#pragma once

#include <span>
#include <string_view>

namespace morvidex {

enum ExitStatus : int {
    kExitSuccess = 0,
    kExitFailure = 1,  // the input could not be read or converted, or the output written
    kExitUsage = 2,    // no input name on the command line
};

class Converter {
  public:
    // The program's arguments, without the program name. Prints the usage text, a failure
    // message or warnings as the run requires, and returns the exit status.
    int run(std::span<const std::string_view> arguments);

  private:
    int runOrThrow(std::span<const std::string_view> arguments);
};

}  // namespace morvidex
