// "-" where the command line names a file: standard input where the file is read, standard
// output where it is written. Every place that asks asks here.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace morvidex {

inline constexpr std::string_view kStandardStream = "-";

inline bool isStandardStream(std::string_view name) {
    return name == kStandardStream;
}

// Where an output goes: a file by its path, or standard output ("-" where the command line
// names it).
class OutputTarget {
  public:
    OutputTarget() = default;
    explicit OutputTarget(std::string name) : name_(std::move(name)) {}

    bool isStandardOutput() const { return isStandardStream(std::string_view(name_)); }
    // The file's path; "-" for standard output.
    const std::string& path() const { return name_; }

  private:
    std::string name_;
};

}  // namespace morvidex
