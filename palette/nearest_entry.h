// The palette entry nearest a colour as the VGA shows the entries: a 6-bit level v shows as
// v x 255 / 63 of an 8-bit channel. Distances are squared sums over the three channels in
// units of 1/63 of an 8-bit step, so that they are whole numbers: a channel c (0 to 255)
// stands at 63 x c, an entry's level v at 255 x v.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "palette/palette.h"

namespace morvidex {

// A colour in those units: each channel 0 to 16065.
struct ScaledColour {
    int32_t red = 0;
    int32_t green = 0;
    int32_t blue = 0;
};

inline constexpr int32_t kScaledMax = 63 * 255;

inline ScaledColour scaledOf(uint8_t red, uint8_t green, uint8_t blue) {
    return {63 * red, 63 * green, 63 * blue};
}

inline ScaledColour shownOf(Rgb6 entry) {
    return {255 * entry.red, 255 * entry.green, 255 * entry.blue};
}

inline uint32_t distanceOf(ScaledColour a, ScaledColour b) {
    auto square = [](int32_t d) { return static_cast<uint32_t>(d * d); };
    return square(a.red - b.red) + square(a.green - b.green) + square(a.blue - b.blue);
}

// Every entry measured, eight or four at a time: a palette has at most 256 entries, and a
// walk that measures all of them without a branch is faster than any that skips some by
// branching on each. The channels are held as 16-bit numbers (a difference of two fits), in
// groups of eight entries: red and green paired, then blue and 0, so that one multiply-add
// squares and sums a pair. A group is filled up with copies of the last entry, which lose
// every tie to it.
class NearestEntry {
  public:
    // How many entries a step measures: eight where the processor can (AVX2), else four
    // (SSE2), or one, walking out from the colour (without either, or out of range); every
    // width finds the same.
    enum class Width { Eight, Four, One };

    // The entries to choose from, in their order (a tie goes to the lowest); not empty.
    explicit NearestEntry(std::span<const Rgb6> entries, Width width = Width::Eight);

    // The nearest entry's position in the list, and its distance.
    std::pair<uint16_t, uint32_t> find(ScaledColour colour) const;

  private:
    static constexpr size_t kGroup = 8;

    std::pair<uint16_t, uint32_t> findOneByOne(ScaledColour colour) const;

    struct BySum {
        int32_t sum;
        uint16_t position;
    };

    std::vector<ScaledColour> shown_;  // by position
    std::vector<int16_t> groups_;      // a group: 8 pairs of red, green; 8 of blue, 0
    std::vector<BySum> bySum_;         // the entries by the sums of their channels
    Width width_ = Width::Eight;
};

}  // namespace morvidex
