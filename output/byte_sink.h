// Where the include file's bytes go: a file for the converter, memory for tests and fuzzing.
#pragma once

#include <span>

namespace morvidex {

class ByteSink {
  public:
    virtual ~ByteSink() = default;
    // Takes all of the bytes; false when they could not be written.
    virtual bool write(std::span<const char> bytes) = 0;
};

}  // namespace morvidex
