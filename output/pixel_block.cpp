// Choosing between the serial writer and the line pipeline.
#include "output/pixel_block.h"

#include "common/parallel_work.h"
#include "output/parallel_lines.h"

namespace morvidex {

namespace {

// Lines from `firstLine` on, formatted one by one into the writer's buffer.
PixelBlockStats writeLinesInOrder(IncludeWriter& writer, const LinePlan& plan,
                                  const PixelNumbering& numbering, const RowFormatter& formatter,
                                  size_t firstLine) {
    PixelBlockStats stats;
    PixelValueLookup lookup(numbering);
    // Sized for the longest line and the largest value, so one bound serves each line below.
    const size_t lineBytes = formatter.maxLineBytes(plan.longest(), numbering.largest);
    for (size_t i = firstLine; i < plan.size() && writer.ok(); ++i) {
        // The pointer is asked for anew each time, since reserve() may flush or grow the buffer.
        char* out = writer.reserve(lineBytes);
        writer.commit(formatter.format(plan.line(i), lookup, out, stats));
    }
    return stats;
}

}  // namespace

// The pipeline gets the first try; the serial loop then writes what is left, which is every line
// if the pipeline returned none.
PixelBlockStats writePixelBlock(IncludeWriter& writer, const LinePlan& plan,
                                const PixelNumbering& numbering, const RowFormatter& formatter,
                                unsigned threads) {
    if (plan.pixelCount() == 0) {
        return {};
    }
    threads = threadCountFor(plan.pixelCount(), threads, kMaxRowWorkers);
    PixelBlockStats stats;
    size_t linesDone = 0;
    if (threads > 1 && plan.size() > 1) {
        if (const auto written =
                writeLinesInParallel(writer, plan, numbering, formatter, threads)) {
            stats = written->stats;
            linesDone = written->linesDone;
        }
    }
    // If the pipeline wrote 40 of 100 lines, this starts at index 40. The earlier lines' stats
    // must be the ones added to, so that firstMissing stays first in output order.
    stats.add(writeLinesInOrder(writer, plan, numbering, formatter, linesDone));
    return stats;
}

}  // namespace morvidex
