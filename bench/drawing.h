// Drawing-like pixels for the micro-benchmarks: runs of 1 to 16 equal pixels, a quarter of
// them black, every colour used at least once, from a fixed seed. 3 bytes a pixel, BGR.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace morvidex {

inline std::vector<uint8_t> drawingPixels(uint32_t colours, size_t pixelCount) {
    std::mt19937 random(1);
    std::vector<uint32_t> palette;
    for (uint32_t i = 0; i < colours; ++i) {
        palette.push_back((random() & 0xFFFFFF) | 1);
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(pixelCount * 3);
    size_t next = 0;
    while (bytes.size() < pixelCount * 3) {
        const uint32_t rgb = next < palette.size() ? palette[next++]
                             : random() % 4 == 0   ? 0
                                                   : palette[random() % palette.size()];
        for (uint32_t k = 1 + random() % 16; k > 0 && bytes.size() < pixelCount * 3; --k) {
            bytes.push_back(static_cast<uint8_t>(rgb));
            bytes.push_back(static_cast<uint8_t>(rgb >> 8));
            bytes.push_back(static_cast<uint8_t>(rgb >> 16));
        }
    }
    return bytes;
}

}  // namespace morvidex
