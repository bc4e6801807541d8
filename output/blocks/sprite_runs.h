// A sprite row as runs, for a drawing loop that skips transparent pixels without testing
// them: pairs of a skip byte (transparent pixels, 0 to 254) and a count byte (pixels to copy,
// 0 to 255) followed by that many pixel numbers; 255 in a skip byte ends the row. A gap of
// more than 254 pixels is split as skip 254, count 0, and so on; a span of more than 255
// pixels as count 255 and its pixels, then skip 0 and the rest. Transparent pixels at a row's
// end cost nothing: the row ends.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace morvidex {

inline constexpr uint8_t kRunsRowEnd = 255;

// The most bytes the runs of a row `width` pixels wide take: a skip, a count and a pixel for
// every other pixel, the splits of long gaps and the row's end come to at most two a pixel and
// two a row.
inline uint64_t runsBytesAtMost(uint16_t width) {
    return 2 * uint64_t{width} + 2;
}

// Appends the runs of one row of pixel numbers; pixels numbered `transparent` are skipped.
void appendRuns(std::span<const uint8_t> numbers, uint8_t transparent, std::vector<uint8_t>& runs);

}  // namespace morvidex
