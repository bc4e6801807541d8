// The lines a block of pixel data writes, in the order it writes them: each line a run of
// pixel positions and the place of each of them in the picture, so that what a line says of a
// pixel (a colour it cannot write, say) can name where that pixel stands. Today's block is the
// whole picture, a line a row, top row first; a frame of a sheet or a Mode X plane is another
// plan over the same pixels, and the writers walk any plan alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/frame_rect.h"
#include "image/picture.h"
#include "image/pixel_row_cursor.h"

namespace morvidex {

// Where a pixel stands: the frame it belongs to (0 for a whole picture), and its column and
// row in that frame, counted from its top-left corner.
struct PixelPlace {
    uint32_t frame = 0;
    uint16_t x = 0;
    uint16_t y = 0;
};

// One line: its pixels (pixel i of `pixels`), and where pixel 0 stands; pixel i stands
// `xStep` x i columns to the right of it.
struct PlannedLine {
    PixelRow pixels;
    PixelPlace start;
    uint16_t xStep = 1;

    PixelPlace placeOf(uint16_t i) const {
        return {start.frame, static_cast<uint16_t>(start.x + i * xStep), start.y};
    }
};

class LinePlan {
  public:
    // Every row of the picture, top row first, each from left to right.
    static LinePlan rowsOf(const Picture& picture);

    // The rows of one frame of a sheet, top row first, each from left to right; the places
    // are the frame's own, under its number.
    static LinePlan frameOf(const Picture& picture, const FrameRect& frame, uint32_t number);

    // The same pixels for Mode X, plane by plane: plane p holds the pixels at x = p, p + 4,
    // p + 8, ... of every row, top row first, plane 0 first. A plane without columns (in a
    // frame narrower than 4) has no lines.
    static LinePlan planesOf(const Picture& picture, const FrameRect& frame, uint32_t number);

    // How many columns plane p of a block `width` pixels wide holds.
    static uint16_t planeColumns(uint16_t width, uint16_t plane) {
        return width > plane ? static_cast<uint16_t>((width - plane + 3) / 4) : uint16_t{0};
    }

    size_t size() const { return lines_.size(); }
    const PlannedLine& line(size_t i) const { return lines_[i]; }
    // The pixels of the longest line, and of all lines together.
    uint16_t longest() const { return longest_; }
    uint64_t pixelCount() const { return pixelCount_; }

  private:
    void add(const PlannedLine& line);

    std::vector<PlannedLine> lines_;
    uint16_t longest_ = 0;
    uint64_t pixelCount_ = 0;
};

}  // namespace morvidex
