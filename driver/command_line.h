// The command line: MORVIDEX [-a#] filename.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace morvidex {

struct CommandLineOptions {
    std::optional<std::string> inputName;  // the first word that is not a switch
    uint8_t indexOffset = 1;               // -a#, added to every palette position written
};

// A switch word begins with '-', or with '/' when it holds no further '/' (so an absolute
// path is a file name). The a switch is the first switch word beginning "/a", else the first
// beginning "-a"; its value, the rest of the word up to a blank, goes through parseOffsetSwitch.
CommandLineOptions parseCommandLine(std::span<const std::string_view> words);

// The switch value read as hexadecimal-style digit groups, of which the last three count as
// decimal digits: "5" gives 5, "300" gives 44 (300 mod 256), "1234" gives 234, "" gives 0.
uint8_t parseOffsetSwitch(std::string_view text);

}  // namespace morvidex
