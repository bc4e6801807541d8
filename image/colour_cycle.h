// A colour-cycling range: palette entries a painting program (or a game) rotates in the DAC.
#pragma once

#include <cstdint>
#include <vector>

namespace morvidex {

// Entries `first` to `last`, a step each `rate` units of 1/16384 of a 60th of a second (as
// Deluxe Paint's CRNG counts; 16384 is 60 steps a second, 0 none), towards higher entries
// unless `reverse`.
struct CycleRange {
    uint8_t first = 0, last = 0;
    uint32_t rate = 0;
    bool reverse = false;
    bool active = true;
    uint32_t givenMilliseconds = 0;  // where the step was given in milliseconds

    // Milliseconds a step, rounded; 0 where the range does not step.
    uint32_t milliseconds() const {
        if (givenMilliseconds != 0) {
            return givenMilliseconds;
        }
        return rate == 0 ? 0 : (16384u * 1000u + 30 * rate) / (60 * rate);
    }

    friend bool operator==(const CycleRange&, const CycleRange&) = default;
};

// A range as Deluxe Paint's CRNG stores it after its pad word (GrafX2's GIF extension the
// same): rate and flags as big-endian words (bit 0 active, bit 1 reverse), then the first and
// last entries.
inline CycleRange cycleOfCrng(const uint8_t* b) {
    const auto word = [b](int at) { return static_cast<uint16_t>(b[at] << 8 | b[at + 1]); };
    const uint16_t flags = word(2);
    return {b[4], b[5], word(0), (flags & 2) != 0, (flags & 1) != 0};
}

// The ranges a painting program stored that turn: active, of two entries or more.
inline std::vector<CycleRange> activeCycles(const std::vector<CycleRange>& stored) {
    std::vector<CycleRange> active;
    for (const CycleRange& c : stored) {
        if (c.active && c.first < c.last) {
            active.push_back(c);
        }
    }
    return active;
}

}  // namespace morvidex
