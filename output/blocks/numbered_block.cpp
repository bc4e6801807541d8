// Numbering a block line by line.
#include "output/blocks/numbered_block.h"

namespace morvidex {

NumberedBlock::NumberedBlock(const LinePlan& plan, const Numbering& numbering)
    : plan_(plan), transparentNumber_(numbering.transparentNumber) {
    numbers_.resize(plan.pixelCount());
    starts_.reserve(plan.size());
    PixelNumberer numberer(numbering);
    size_t at = 0;
    for (size_t i = 0; i < plan.size(); ++i) {
        const PlannedLine& line = plan.line(i);
        starts_.push_back(at);
        line.numberInto(numberer, numbers_.data() + at);
        at += line.width();
    }
}

}  // namespace morvidex
