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

    // Out-of-order writes, for several threads at once: after openSpan(), writeInSpan() puts
    // bytes at an offset from the sink's end as it stood (safe from any thread, for ranges
    // that do not overlap), and closeSpan(used) makes the span's first `used` bytes, every one
    // of them written by then, the sink's next ones. A sink that cannot (a pipe) says false
    // to openSpan() and is written in order.
    virtual bool openSpan(uint64_t mostBytes) {
        static_cast<void>(mostBytes);
        return false;
    }
    virtual bool writeInSpan(uint64_t offset, std::span<const char> bytes) {
        static_cast<void>(offset);
        static_cast<void>(bytes);
        return false;
    }
    virtual bool closeSpan(uint64_t used) {
        static_cast<void>(used);
        return false;
    }
};

}  // namespace morvidex
