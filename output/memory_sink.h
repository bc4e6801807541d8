// A sink that keeps everything written to it.
#pragma once

#include <string>

#include "output/byte_sink.h"

namespace morvidex {

class MemorySink : public ByteSink {
  public:
    bool write(std::span<const char> bytes) override {
        text.append(bytes.data(), bytes.size());
        return true;
    }

    std::string text;
};

}  // namespace morvidex
