// Run-length TGA packets for the images the benchmarks and the tests make: runs of two or
// more equal values as run packets, everything else gathered into raw packets, each packet at
// most 128 values (raw ones at most `rawLimit`, for packets of many lengths). Each value is
// written as its low `bytesPerValue` bytes, lowest first: blue, green, red, then alpha.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace morvidex {

inline void appendRunLengthPackets(std::string& out, std::span<const uint32_t> values,
                                   unsigned bytesPerValue, size_t rawLimit = 128) {
    auto put = [&out, bytesPerValue](uint32_t value) {
        for (unsigned i = 0; i < bytesPerValue; ++i) {
            out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
        }
    };
    rawLimit = std::clamp<size_t>(rawLimit, 1, 128);
    size_t i = 0;
    while (i < values.size()) {
        size_t run = 1;
        while (i + run < values.size() && run < 128 && values[i + run] == values[i]) {
            ++run;
        }
        if (run >= 2) {
            out.push_back(static_cast<char>(0x80 | (run - 1)));
            put(values[i]);
            i += run;
            continue;
        }
        size_t raw = 1;
        while (i + raw < values.size() && raw < rawLimit &&
               (i + raw + 1 >= values.size() || values[i + raw] != values[i + raw + 1])) {
            ++raw;
        }
        out.push_back(static_cast<char>(raw - 1));
        for (size_t k = 0; k < raw; ++k) {
            put(values[i + k]);
        }
        i += raw;
    }
}

}  // namespace morvidex
