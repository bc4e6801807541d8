// Workers number and format chunks of lines, each into a buffer of its own, and write every
// chunk themselves: the bytes go into the file from the cache of the core that formatted them,
// where a writer thread copying them out of the other cores' caches took half as long again.
// A chunk's place in the output is known as soon as the chunk before it is formatted; where
// the sink takes writes at places, each chunk is written there at once (the system orders the
// writes to one file), and elsewhere the chunks are written one after another in turn.
#include "output/blocks/parallel_lines.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "common/parallel_work.h"

namespace morvidex {

namespace {

// A chunk fits a core's second-level cache, so that it is still there when it is written.
constexpr size_t kChunkBytes = size_t{512} << 10;
constexpr uint64_t kUnknown = UINT64_MAX;

struct FreeBytes {
    void operator()(char* bytes) const { std::free(bytes); }
};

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
          workers_(static_cast<unsigned>(std::min<size_t>(workers, chunkCount_))) {}

    // Chunks of at most kChunkBytes, and at least four for each worker, so that the first is
    // soon done and the last ones share the work.
    static size_t linesPerChunk(size_t lines, size_t lineBytes, unsigned workers) {
        const size_t forTheWorkers = (lines + size_t{workers} * 4 - 1) / (size_t{workers} * 4);
        return std::max<size_t>(1, std::min(kChunkBytes / lineBytes, forTheWorkers));
    }

    // None when no worker could have a buffer or start; the caller then writes the lines
    // itself.
    std::optional<size_t> run(IncludeWriter& writer) {
        // Each chunk's start in the output, from the first chunk's 0; one past the last is the
        // length of them all.
        std::unique_ptr<std::atomic<uint64_t>[]> starts(new (std::nothrow)
                                                            std::atomic<uint64_t>[chunkCount_ + 1]);
        if (!starts) {
            return std::nullopt;
        }
        starts_ = starts.get();
        for (size_t i = 0; i <= chunkCount_; ++i) {
            starts_[i].store(i == 0 ? 0 : kUnknown, std::memory_order_relaxed);
        }
        writer_ = &writer;
        if (!writer.ok()) {
            return 0;
        }
        atPlaces_ = writer.openSpan(uint64_t{chunkCount_} * linesPerChunk_ * lineBytes_);
        // The calling thread is a worker too. A worker without memory for its buffer does
        // nothing and the others take every chunk, so runOnThreads' answer is not needed: the
        // last chunk's end below tells whether any worker ran.
        static_cast<void>(runOnThreads(workers_, [this](unsigned) { work(); }));
        // A worker that starts takes chunks until none is left: the last chunk's end is
        // unknown only where none could start.
        const uint64_t length = starts_[chunkCount_].load(std::memory_order_acquire);
        if (length == kUnknown) {
            if (atPlaces_) {
                writer.closeSpan(0, true);
            }
            return std::nullopt;
        }
        const bool allWritten = !failed_.load(std::memory_order_acquire);
        if (atPlaces_) {
            writer.closeSpan(length, allWritten);
        }
        return allWritten ? plan_.size() : linesDoneInTurn_;
    }

  private:
    // A worker: takes the next chunk, formats it into its buffer, learns its place from the
    // chunk before and tells the next chunk its own, then writes it. Does nothing where it
    // cannot have its buffer.
    void work() {
        const size_t bufferBytes = linesPerChunk_ * lineBytes_;
        std::unique_ptr<char, FreeBytes> buffer(static_cast<char*>(std::malloc(bufferBytes)));
        if (!buffer) {
            return;
        }
        PixelNumberer numberer(numbering_);
        std::vector<uint8_t> numbers;
        try {
            numbers.resize(plan_.longest());
        } catch (const std::bad_alloc&) {
            return;
        }
        for (;;) {
            const size_t index = nextChunk_.fetch_add(1, std::memory_order_relaxed);
            if (index >= chunkCount_) {
                return;
            }
            const size_t firstLine = index * linesPerChunk_;
            const size_t endLine = std::min(firstLine + linesPerChunk_, plan_.size());
            char* out = buffer.get();
            for (size_t i = firstLine; i < endLine; ++i) {
                const PlannedLine& line = plan_.line(i);
                line.numberInto(numberer, numbers.data());
                out = formatter_.format(std::span(numbers).first(line.width()), out);
            }
            const std::span<const char> bytes(buffer.get(), out);
            const uint64_t start =
                awaitUntil(starts_[index], [](uint64_t seen) { return seen != kUnknown; });
            starts_[index + 1].store(start + bytes.size(), std::memory_order_release);
            starts_[index + 1].notify_all();
            if (atPlaces_) {
                // A chunk after a failed write still tells the next one its place.
                if (!failed_.load(std::memory_order_acquire) &&
                    !writer_->writeInSpan(start, bytes)) {
                    failed_.store(true, std::memory_order_release);
                }
                continue;
            }
            // In turn: chunk `index` is written once the chunk before it has been.
            awaitUntil(turn_, [index](size_t seen) { return seen == index; });
            if (!failed_.load(std::memory_order_relaxed)) {
                writer_->writeBlock(bytes);
                if (writer_->ok()) {
                    linesDoneInTurn_ = endLine;
                } else {
                    failed_.store(true, std::memory_order_relaxed);
                }
            }
            turn_.store(index + 1, std::memory_order_release);
            turn_.notify_all();
        }
    }

    const LinePlan& plan_;
    const Numbering& numbering_;
    const RowFormatter& formatter_;
    const size_t lineBytes_;
    const size_t linesPerChunk_;
    const size_t chunkCount_;
    const unsigned workers_;

    IncludeWriter* writer_ = nullptr;
    bool atPlaces_ = false;
    std::atomic<uint64_t>* starts_ = nullptr;
    std::atomic<size_t> nextChunk_{0};
    std::atomic<size_t> turn_{0};
    std::atomic<bool> failed_{false};
    size_t linesDoneInTurn_ = 0;  // written by the worker whose turn it is
};

}  // namespace

std::optional<size_t> writeLinesInParallel(IncludeWriter& writer, const LinePlan& plan,
                                           const Numbering& numbering,
                                           const RowFormatter& formatter, unsigned threads) {
    LinePipeline pipeline(plan, numbering, formatter, threads);
    return pipeline.run(writer);
}

}  // namespace morvidex
