// The lines a block of pixel data writes, in the order it writes them: each line a run of
// pixel positions and the place of each of them in the picture, so that what a line says of a
// pixel (a colour it cannot write, say) can name where that pixel stands. Today's block is the
// whole picture, a line a row, top row first; a frame of a sheet or a Mode X plane is another
// plan over the same pixels, and the writers walk any plan alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "image/frame_data.h"
#include "image/frame_rect.h"
#include "image/picture.h"
#include "image/pixel_row_cursor.h"
#include "palette/numbering.h"

namespace morvidex {

// Where a pixel stands: the frame it belongs to (0 for a whole picture), and its column and
// row in that frame, counted from its top-left corner.
struct PixelPlace {
    uint32_t frame = 0;
    uint16_t x = 0;
    uint16_t y = 0;
};

// One line: `padLeft` transparent positions, its pixels (pixel i of `pixels`), then
// `padRight` transparent positions (a trimmed frame padded back to its cell), and where its
// first position stands; position i stands `xStep` x i columns to the right of it.
struct PlannedLine {
    PixelRow pixels;
    PixelPlace start;
    uint16_t xStep = 1;
    uint16_t padLeft = 0;
    uint16_t padRight = 0;

    // The positions the line writes.
    uint16_t width() const { return static_cast<uint16_t>(padLeft + pixels.width + padRight); }
    PixelPlace placeOf(uint16_t i) const {
        return {start.frame, static_cast<uint16_t>(start.x + (padLeft + i) * xStep), start.y};
    }
    // The line's palette numbers, width() of them, into `out`: the padding takes the
    // numbering's transparent number.
    void numberInto(PixelNumberer& numberer, uint8_t* out) const;
};

// How a block shows its frame: mirrored left to right, and padded back to the untrimmed cell
// it was cut from (its top-left at the cell's x, y; the mirror is of the whole cell).
struct FrameShape {
    bool mirrored = false;
    std::optional<FrameCell> cell = {};
};

class LinePlan {
  public:
    // Every row of the picture, top row first, each from left to right.
    static LinePlan rowsOf(const Picture& picture);

    // The rows of one frame of a sheet, top row first, each from left to right, in the
    // shape asked for; the places are the block's own, under its number.
    static LinePlan frameOf(const Picture& picture, const FrameRect& frame, uint32_t number,
                            const FrameShape& shape = {});

    // The same pixels for Mode X, plane by plane: plane p holds the pixels at x = p, p + 4,
    // p + 8, ... of every row, top row first, plane 0 first. A plane without columns (in a
    // frame narrower than 4) has no lines.
    static LinePlan planesOf(const Picture& picture, const FrameRect& frame, uint32_t number,
                             const FrameShape& shape = {});

    // The width and height of the block a frame makes in that shape.
    static uint16_t shownWidth(const FrameRect& frame, const FrameShape& shape) {
        return shape.cell ? shape.cell->width : frame.width;
    }
    static uint16_t shownHeight(const FrameRect& frame, const FrameShape& shape) {
        return shape.cell ? shape.cell->height : frame.height;
    }

    // How many columns plane p of a block `width` pixels wide holds.
    static uint16_t planeColumns(uint16_t width, uint16_t plane) {
        return width > plane ? static_cast<uint16_t>((width - plane + 3) / 4) : uint16_t{0};
    }

    size_t size() const { return lines_.size(); }
    const PlannedLine& line(size_t i) const { return lines_[i]; }
    // The positions of the longest line, and of all lines together.
    uint16_t longest() const { return longest_; }
    uint64_t pixelCount() const { return pixelCount_; }

  private:
    void add(const PlannedLine& line);

    std::vector<PlannedLine> lines_;
    uint16_t longest_ = 0;
    uint64_t pixelCount_ = 0;
};

}  // namespace morvidex
