// The palette entry nearest a colour as the VGA shows the entries: a 6-bit level v shows as
// v x 255 / 63 of an 8-bit channel. Distances are squared sums over the three channels in
// units of 1/63 of an 8-bit step, so that they are whole numbers: a channel c (0 to 255)
// stands at 63 x c, an entry's level v at 255 x v.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "palette/palette.h"

namespace morvidex {

// A colour in those units: each channel 0 to 16065.
struct ScaledColour {
    int32_t red = 0;
    int32_t green = 0;
    int32_t blue = 0;
};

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

class NearestEntry {
  public:
    // The entries to choose from, in their order (a tie goes to the lowest); not empty.
    explicit NearestEntry(std::span<const Rgb6> entries);

    // The nearest entry's position in the list, and its distance.
    std::pair<uint16_t, uint32_t> find(ScaledColour colour) const;

  private:
    // The entries by the sum of their channels: a search starts at the colour's sum and walks
    // outwards, and stops on a side once the sums alone put an entry farther than the best
    // found (a difference d of the sums means a distance of at least d x d / 3).
    struct Shown {
        ScaledColour colour;
        int32_t sum;
        uint16_t position;
    };
    std::vector<Shown> bySum_;
};

}  // namespace morvidex
