// Choosing between the serial writer and the line pipeline.
#include "output/blocks/pixel_block.h"

#include <vector>

#include "common/parallel_work.h"
#include "output/blocks/parallel_lines.h"

namespace morvidex {

namespace {

// Lines from `firstLine` on, numbered and formatted one by one into the writer's buffer.
void writeLinesInOrder(IncludeWriter& writer, const LinePlan& plan, const Numbering& numbering,
                       const RowFormatter& formatter, size_t firstLine) {
    PixelNumberer numberer(numbering);
    std::vector<uint8_t> numbers(plan.longest());
    const size_t lineBytes = formatter.maxLineBytes(plan.longest());
    for (size_t i = firstLine; i < plan.size() && writer.ok(); ++i) {
        const PlannedLine& line = plan.line(i);
        line.numberInto(numberer, numbers.data());
        char* out = writer.reserve(lineBytes);
        writer.commit(formatter.format(std::span(numbers).first(line.width()), out));
    }
}

}  // namespace

void writePixelBlock(IncludeWriter& writer, const LinePlan& plan, const Numbering& numbering,
                     const RowFormatter& formatter, unsigned threads) {
    if (plan.pixelCount() == 0) {
        return;
    }
    threads = threadCountFor(plan.pixelCount(), threads, kMaxRowWorkers);
    size_t linesDone = 0;
    if (threads > 1 && plan.size() > 1) {
        linesDone = writeLinesInParallel(writer, plan, numbering, formatter, threads).value_or(0);
    }
    writeLinesInOrder(writer, plan, numbering, formatter, linesDone);
}

}  // namespace morvidex
