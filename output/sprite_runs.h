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

// Appends the runs of one row of pixel numbers; pixels numbered `transparent` are skipped.
void appendRuns(std::span<const uint8_t> numbers, uint8_t transparent, std::vector<uint8_t>& runs);

}  // namespace morvidex
