// Choosing few colours for many: the opaque pixels of one or more pictures counted in the
// cells of the DAC's 64 x 64 x 64 cube, and at most N 6-bit colours chosen for them so that
// the pictures as the VGA shows them stay as near their sources as they can.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "image/picture.h"
#include "palette/palette.h"

namespace morvidex {

class ColourHistogram {
  public:
    // An empty histogram; `cells()` is false when there was no memory for it.
    ColourHistogram();

    bool cells() const { return !weight_.empty(); }

    // Counts the picture's opaque pixels: those not flagged transparent and not of the key.
    void add(const Picture& picture, std::optional<ColourKey> transparentKey);

  private:
    friend std::vector<Rgb6> reduceColours(ColourHistogram histogram, size_t count,
                                           std::span<const Rgb6> fixed);

    // Each cell's pixel count and the sums of their 8-bit channels and of the channels'
    // squares, laid out 65 x 65 x 65 with a border of empty cells at 0 on each axis, as the
    // cut's cumulative moments want them.
    std::vector<int64_t> weight_, red_, green_, blue_, squares_;
};

// At most `count` colours for the histogram's pixels, none alike and none like an entry of
// `fixed` (colours the palette has anyway, as black in the default mode), in ascending order
// of red, green, blue. A variance-minimising cut of the cube gives the first choice; k-means
// passes over the cells, each pixel with the entry it shows nearest, refine it. Empty when
// there was no memory for the work.
std::vector<Rgb6> reduceColours(ColourHistogram histogram, size_t count,
                                std::span<const Rgb6> fixed);

}  // namespace morvidex
