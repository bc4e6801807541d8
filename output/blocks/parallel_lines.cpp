// Workers format chunks of lines into a ring of buffers; the calling thread writes each chunk
// as soon as it and all chunks before it are done, and frees its buffer for a later chunk.
// Each buffer has signals of its own: a write signals the one worker that waits for that
// buffer, and a finished chunk the writer alone, where one condition for all woke everyone.
#include "output/blocks/parallel_lines.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "common/large_buffer.h"
#include "common/parallel_work.h"

namespace morvidex {

namespace {

constexpr size_t kChunkBytes = size_t{1} << 20;
constexpr size_t kStop = SIZE_MAX;
constexpr size_t kNotReady = SIZE_MAX - 1;

struct Chunk {
    char* bytes = nullptr;  // linesPerChunk lines' room in the ring's memory
    size_t used = 0;
    std::atomic<size_t> freeFor{kStop};    // the chunk whose lines may go in next, or kStop
    std::atomic<size_t> ready{kNotReady};  // the chunk whose lines it holds, once formatted
};

// Waits until `value` holds `wanted` or kStop; true for `wanted`.
bool waitFor(const std::atomic<size_t>& value, size_t wanted) {
    for (size_t seen = value.load(std::memory_order_acquire);;
         seen = value.load(std::memory_order_acquire)) {
        if (seen == wanted || seen == kStop) {
            return seen == wanted;
        }
        value.wait(seen, std::memory_order_acquire);
    }
}

class LinePipeline {
  public:
    LinePipeline(const LinePlan& plan, const Numbering& numbering, const RowFormatter& formatter,
                 unsigned workers)
        : plan_(plan),
          numbering_(numbering),
          formatter_(formatter),
          lineBytes_(formatter.maxLineBytes(plan.longest())),
          linesPerChunk_(linesPerChunk(plan.size(), lineBytes_, workers)),
          chunkCount_((plan.size() + linesPerChunk_ - 1) / linesPerChunk_),
          workers_(static_cast<unsigned>(std::min<size_t>(workers, chunkCount_))),
          // Each worker fills one buffer, the writer drains one, and one finished chunk can wait
          // its turn: with workers + 2 buffers a worker rarely waits for the writer, while
          // memory stays a few chunks however large the image.
          ring_(std::min<size_t>(size_t{workers_} + 2, chunkCount_)) {}

    // Chunks of at most kChunkBytes (large writes are the cheapest), and at least four for
    // each worker, so that the first is soon done and the last ones share the work.
    static size_t linesPerChunk(size_t lines, size_t lineBytes, unsigned workers) {
        const size_t forTheWorkers = (lines + size_t{workers} * 4 - 1) / (size_t{workers} * 4);
        return std::max<size_t>(1, std::min(kChunkBytes / lineBytes, forTheWorkers));
    }

    // None when the buffers cannot be had or no worker could start; the caller then writes
    // the lines itself.
    std::optional<size_t> run(IncludeWriter& writer) {
        // One block for the ring, left unfilled: each page is first touched by the worker
        // that formats into it.
        const size_t chunkBytes = linesPerChunk_ * lineBytes_;
        memory_ = allocateLargeBuffer(chunkBytes * ring_.size());
        if (!memory_) {
            return std::nullopt;
        }
        for (size_t i = 0; i < ring_.size(); ++i) {
            ring_[i].bytes = reinterpret_cast<char*>(memory_.get()) + i * chunkBytes;
            ring_[i].freeFor.store(i, std::memory_order_relaxed);
        }
        ThreadGroup group;
        unsigned started = 0;
        for (unsigned i = 0; i < workers_; ++i) {
            started += group.start([this] { format(); }) ? 1u : 0u;
        }
        if (started == 0) {
            return std::nullopt;
        }
        const size_t linesDone = writeInOrder(writer);
        group.join();
        return linesDone;
    }

  private:
    // A worker: takes the next chunk, waits for its buffer to be free, numbers and formats
    // its lines.
    void format() {
        PixelNumberer numberer(numbering_);
        std::vector<uint8_t> numbers(plan_.longest());
        for (;;) {
            const size_t index = nextChunk_.fetch_add(1, std::memory_order_relaxed);
            if (index >= chunkCount_) {
                return;
            }
            Chunk& chunk = ring_[index % ring_.size()];
            if (!waitFor(chunk.freeFor, index)) {
                return;  // the writer stopped
            }
            const size_t firstLine = index * linesPerChunk_;
            const size_t endLine = std::min(firstLine + linesPerChunk_, plan_.size());
            char* out = chunk.bytes;
            for (size_t i = firstLine; i < endLine; ++i) {
                const PlannedLine& line = plan_.line(i);
                line.numberInto(numberer, numbers.data());
                out = formatter_.format(std::span(numbers).first(line.width()), out);
            }
            chunk.used = static_cast<size_t>(out - chunk.bytes);
            chunk.ready.store(index, std::memory_order_release);
            chunk.ready.notify_one();
        }
    }

    // The calling thread: writes the chunks in order; stops the workers when a write fails.
    // The lines written.
    size_t writeInOrder(IncludeWriter& writer) {
        size_t linesDone = 0;
        for (size_t index = 0; index < chunkCount_; ++index) {
            Chunk& chunk = ring_[index % ring_.size()];
            waitFor(chunk.ready, index);
            writer.writeBlock(std::span(chunk.bytes, chunk.used));
            if (!writer.ok()) {
                break;
            }
            linesDone = std::min((index + 1) * linesPerChunk_, plan_.size());
            chunk.freeFor.store(index + ring_.size(), std::memory_order_release);
            chunk.freeFor.notify_all();
        }
        for (Chunk& chunk : ring_) {
            chunk.freeFor.store(kStop, std::memory_order_release);
            chunk.freeFor.notify_all();
        }
        return linesDone;
    }

    const LinePlan& plan_;
    const Numbering& numbering_;
    const RowFormatter& formatter_;
    const size_t lineBytes_;
    const size_t linesPerChunk_;
    const size_t chunkCount_;
    const unsigned workers_;

    LargeBuffer memory_;
    std::vector<Chunk> ring_;
    std::atomic<size_t> nextChunk_{0};
};

}  // namespace

std::optional<size_t> writeLinesInParallel(IncludeWriter& writer, const LinePlan& plan,
                                           const Numbering& numbering,
                                           const RowFormatter& formatter, unsigned threads) {
    LinePipeline pipeline(plan, numbering, formatter, threads);
    return pipeline.run(writer);
}

}  // namespace morvidex
