// Choosing few colours for many: the opaque pixels of one or more pictures counted in the
// cells of the DAC's 64 x 64 x 64 cube, and at most N 6-bit colours chosen for them so that
// the pictures as the VGA shows them stay as near their sources as they can.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "image/picture.h"
#include "palette/palette.h"

namespace morvidex {

class ColourHistogram {
  public:
    // A cell that holds pixels: their count, the sums of their 8-bit channels and of the
    // channels' squares, and the cell's 6-bit colour.
    struct Cell {
        int64_t count = 0, red = 0, green = 0, blue = 0, squares = 0;
        Rgb6 colour;
    };

    // An empty histogram; `cells()` is false when there was no memory for it.
    ColourHistogram();

    bool cells() const { return slots_ != nullptr; }

    // Counts the picture's opaque pixels: those not flagged transparent and not of the key.
    // False when there was no memory for it.
    bool add(const Picture& picture, std::optional<ColourKey> transparentKey);

    struct SlotsFree {
        void operator()(uint32_t* slots) const { std::free(slots); }
    };

    // The cells, in the order their colours were first met.
    std::span<const Cell> cellList() const { return cells_; }

  private:
    // By 6-bit code: 0, or the cell's place in cells_ plus 1.
    std::unique_ptr<uint32_t[], SlotsFree> slots_;
    std::vector<Cell> cells_;  // in the order their colours were first met
};

// At most `count` colours for the histogram's pixels, none alike and none like an entry of
// `fixed` (colours the palette has anyway, as black in the default mode), in ascending order
// of red, green, blue. A variance-minimising cut of the cube gives the first choice; k-means
// passes over the cells, each pixel with the entry it shows nearest, refine it. Empty when
// there was no memory for the work.
std::vector<Rgb6> reduceColours(const ColourHistogram& histogram, size_t count,
                                std::span<const Rgb6> fixed);

}  // namespace morvidex
