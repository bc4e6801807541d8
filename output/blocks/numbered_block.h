// A block's pixels as palette numbers: a byte a pixel, line after line of its plan, and where
// each line starts. The encoders that need a whole block (runs, compiled code; tiles and
// packed data next) read it; rows are numbered a line at a time as they are formatted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "output/blocks/line_plan.h"
#include "palette/numbering.h"

namespace morvidex {

class NumberedBlock {
  public:
    // Numbers every line of the plan.
    NumberedBlock(const LinePlan& plan, const Numbering& numbering);

    const LinePlan& plan() const { return plan_; }
    size_t size() const { return plan_.size(); }
    // Line i's numbers, pixel 0 first.
    std::span<const uint8_t> line(size_t i) const {
        return std::span(numbers_).subspan(starts_[i], plan_.line(i).width());
    }
    // Every number of the block, line after line.
    std::span<const uint8_t> numbers() const { return numbers_; }
    uint8_t transparentNumber() const { return transparentNumber_; }

  private:
    const LinePlan& plan_;
    std::vector<uint8_t> numbers_;
    std::vector<size_t> starts_;
    uint8_t transparentNumber_;
};

}  // namespace morvidex
