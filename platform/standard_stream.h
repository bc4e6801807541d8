// "-" where the command line names a file: standard input where the file is read, standard
// output where it is written. Every place that asks asks here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace morvidex {

inline constexpr std::string_view kStandardStream = "-";

inline bool isStandardStream(std::string_view name) {
    return name == kStandardStream;
}

// An optional name (an option not given names no stream).
inline bool namesStandardStream(const std::optional<std::string>& name) {
    return name && isStandardStream(std::string_view(*name));
}

}  // namespace morvidex
