// Where the include file's bytes go: a file for the converter, memory for tests and fuzzing.
#pragma once

#include <cstdint>
#include <span>

namespace morvidex {

class ByteSink {
  public:
    virtual ~ByteSink() = default;
    // Takes all of the bytes; false when they could not be written.
    virtual bool write(std::span<const char> bytes) = 0;
    // A hint: the sink will be given at most about `bytes` in all. A file may set disk space
    // aside for them ahead of the writes, which makes the writes cheaper.
    virtual void expectBytes(uint64_t bytes) { static_cast<void>(bytes); }
};

}  // namespace morvidex
