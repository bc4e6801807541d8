// Building the plans of lines.
#include "output/blocks/line_plan.h"

#include <algorithm>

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
        part.transparent = row.transparent + static_cast<ptrdiff_t>(x) * (row.step / 3);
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
        // lie as the pixels do, a third of the step apart.
        const PixelRow next = cursor.rowAt(static_cast<uint16_t>(frame.y + 1));
        row.step = next.first - top.first;
    }
    return row;
}

}  // namespace

LinePlan LinePlan::frameOf(const Picture& picture, const FrameRect& frame, uint32_t number) {
    LinePlan plan;
    if (frame.width == 0) {
        return plan;
    }
    plan.lines_.reserve(frame.height);
    const PixelRowCursor cursor(picture);
    for (uint16_t y = 0; y < frame.height; ++y) {
        plan.add({shownRow(cursor, frame, y), {number, 0, y}, 1});
    }
    return plan;
}

LinePlan LinePlan::planesOf(const Picture& picture, const FrameRect& frame, uint32_t number) {
    LinePlan plan;
    plan.lines_.reserve(size_t{frame.height} * 4);
    const PixelRowCursor cursor(picture);
    for (uint16_t p = 0; p < 4; ++p) {
        const uint16_t columns = planeColumns(frame.width, p);
        if (columns == 0) {
            continue;
        }
        for (uint16_t y = 0; y < frame.height; ++y) {
            plan.add({partOf(shownRow(cursor, frame, y), p, 4, columns), {number, p, y}, 4});
        }
    }
    return plan;
}

void LinePlan::add(const PlannedLine& line) {
    lines_.push_back(line);
    longest_ = std::max(longest_, line.pixels.width);
    pixelCount_ += line.pixels.width;
}

}  // namespace morvidex
