// Building the plans of lines.
#include "output/blocks/line_plan.h"

#include <algorithm>
#include <utility>

namespace morvidex {

LinePlan LinePlan::rowsOf(const Picture& picture) {
    LinePlan plan;
    plan.lines_.reserve(picture.width == 0 ? 0 : picture.height);
    if (picture.width == 0) {
        return plan;  // no pixel, no line
    }
    const PixelRowCursor cursor(picture);
    for (uint16_t y = 0; y < picture.height; ++y) {
        plan.add({cursor.rowAt(y), {0, 0, y}, 1});
    }
    return plan;
}

namespace {

// The pixels of a row from column `x` on, every `stride`th, `width` of them.
PixelRow partOf(const PixelRow& row, uint16_t x, uint16_t stride, uint16_t width) {
    PixelRow part = row;
    part.first = row.pixel(x);
    part.step = row.step * stride;
    part.width = width;
    if (row.transparent != nullptr) {
        part.transparent = row.transparent + static_cast<ptrdiff_t>(x) * row.flagStep();
    }
    return part;
}

// Row y of the frame as shown, every pixel of it: part of a row of the sheet, or for a turned
// frame a column of it read downwards (the last column is the first row).
PixelRow shownRow(const PixelRowCursor& cursor, const FrameRect& frame, uint16_t y) {
    if (!frame.rotated) {
        return partOf(cursor.rowAt(static_cast<uint16_t>(frame.y + y)), frame.x, 1, frame.width);
    }
    const auto column = static_cast<uint16_t>(frame.x + frame.height - 1 - y);
    const PixelRow top = cursor.rowAt(frame.y);
    PixelRow row = partOf(top, column, 1, frame.width);
    if (frame.width > 1) {
        // From one row of the sheet to the next, whichever way the rows are stored; the flags
        // lie as the pixels do, flagStep() apart.
        const PixelRow next = cursor.rowAt(static_cast<uint16_t>(frame.y + 1));
        row.step = next.first - top.first;
    }
    return row;
}

// Row y of the block as shown: the frame's row, mirrored where asked, between the padding of
// its cell (a row of the cell above or below the frame is padding alone).
PlannedLine paddedRow(const PixelRowCursor& cursor, const FrameRect& frame, const FrameShape& shape,
                      uint16_t y, uint32_t number) {
    PlannedLine line{{}, {number, 0, y}, 1};
    const uint16_t cellWidth = LinePlan::shownWidth(frame, shape);
    const uint16_t left = shape.cell ? shape.cell->x : 0;
    const uint16_t top = shape.cell ? shape.cell->y : 0;
    if (y < top || y - top >= frame.height) {
        line.padLeft = cellWidth;
        return line;
    }
    line.pixels = shownRow(cursor, frame, static_cast<uint16_t>(y - top));
    line.padLeft = left;
    line.padRight = static_cast<uint16_t>(cellWidth - left - frame.width);
    if (shape.mirrored) {
        PixelRow& row = line.pixels;
        const auto last = static_cast<ptrdiff_t>(row.width - 1);
        if (row.transparent != nullptr) {
            row.transparent += last * row.flagStep();
        }
        row.first = row.pixel(static_cast<uint16_t>(last));
        row.step = -row.step;
        std::swap(line.padLeft, line.padRight);
    }
    return line;
}

// Every fourth position of a line from position p on: the padding and pixels that fall there.
PlannedLine everyFourth(const PlannedLine& line, uint16_t p) {
    PlannedLine part{{}, {line.start.frame, p, line.start.y}, 4};
    const uint16_t columns = LinePlan::planeColumns(line.width(), p);
    part.padLeft = static_cast<uint16_t>(line.padLeft > p ? (line.padLeft - p + 3) / 4 : 0);
    part.padLeft = std::min(part.padLeft, columns);
    const int first = p + 4 * part.padLeft - line.padLeft;  // the first pixel there
    const uint16_t pixels = line.pixels.width;
    if (first < pixels) {
        part.pixels = partOf(line.pixels, static_cast<uint16_t>(first), 4,
                             static_cast<uint16_t>((pixels - first + 3) / 4));
    }
    part.padRight = static_cast<uint16_t>(columns - part.padLeft - part.pixels.width);
    return part;
}

}  // namespace

LinePlan LinePlan::frameOf(const Picture& picture, const FrameRect& frame, uint32_t number,
                           const FrameShape& shape) {
    LinePlan plan;
    if (shownWidth(frame, shape) == 0) {
        return plan;
    }
    const uint16_t height = shownHeight(frame, shape);
    plan.lines_.reserve(height);
    const PixelRowCursor cursor(picture);
    for (uint16_t y = 0; y < height; ++y) {
        plan.add(paddedRow(cursor, frame, shape, y, number));
    }
    return plan;
}

LinePlan LinePlan::planesOf(const Picture& picture, const FrameRect& frame, uint32_t number,
                            const FrameShape& shape) {
    LinePlan plan;
    const uint16_t height = shownHeight(frame, shape);
    plan.lines_.reserve(size_t{height} * 4);
    const PixelRowCursor cursor(picture);
    for (uint16_t p = 0; p < 4; ++p) {
        if (planeColumns(shownWidth(frame, shape), p) == 0) {
            continue;
        }
        for (uint16_t y = 0; y < height; ++y) {
            plan.add(everyFourth(paddedRow(cursor, frame, shape, y, number), p));
        }
    }
    return plan;
}

void PlannedLine::numberInto(PixelNumberer& numberer, uint8_t* out) const {
    const uint8_t transparent = numberer.numbering().transparentNumber;
    std::fill_n(out, padLeft, transparent);
    numberer.numberRow(pixels, out + padLeft);
    std::fill_n(out + padLeft + pixels.width, padRight, transparent);
}

void LinePlan::add(const PlannedLine& line) {
    lines_.push_back(line);
    longest_ = std::max(longest_, line.width());
    pixelCount_ += line.width();
}

}  // namespace morvidex
