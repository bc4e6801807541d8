// Workers format chunks of rows into a ring of buffers; the calling thread writes each chunk
// as soon as it and all chunks before it are done, and frees its buffer for a later chunk.
#include "output/parallel_rows.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <new>
#include <vector>

#include "common/parallel_work.h"
#include "image/pixel_row_cursor.h"

namespace morvidex {

namespace {

constexpr size_t kChunkBytes = size_t{1} << 20;
constexpr size_t kNotReady = SIZE_MAX;

struct Chunk {
    std::vector<char> bytes;
    size_t used = 0;
    PixelBlockStats stats;
    size_t readyIndex = kNotReady;  // the chunk whose rows the buffer holds
};

class RowPipeline {
  public:
    RowPipeline(const TgaImage& image, const PixelNumbering& numbering, unsigned workers)
        : image_(image),
          cursor_(image),
          numbering_(numbering),
          rowBytes_(maxRowBytes(image.width())),
          rowsPerChunk_(std::max<size_t>(1, kChunkBytes / rowBytes_)),
          chunkCount_((image.height() + rowsPerChunk_ - 1) / rowsPerChunk_),
          workers_(workers),
          // Each worker fills one buffer, the writer drains one, and one finished chunk can wait
          // its turn: with workers + 2 buffers a worker rarely waits for the writer, while
          // memory stays a few chunks however large the image.
          ring_(size_t{workers} + 2) {}

    // None when no worker could start; the caller then writes the rows itself.
    std::optional<RowsWritten> run(IncludeWriter& writer) {
        ThreadGroup group;
        unsigned started = 0;
        for (unsigned i = 0; i < workers_; ++i) {
            started += group.start([this] { format(); }) ? 1u : 0u;
        }
        if (started == 0) {
            return std::nullopt;
        }
        RowsWritten result;
        result.stats = writeInOrder(writer);
        group.join();
        result.rowsDone = std::min<size_t>(written_ * rowsPerChunk_, image_.height());
        return result;
    }

  private:
    // A worker: takes the next chunk, waits for its buffer to be free, formats its rows.
    void format() {
        PixelValueLookup lookup(numbering_);
        std::unique_lock lock(mutex_);
        for (;;) {
            const size_t index = nextChunk_++;
            if (index >= chunkCount_ || stopped_) {
                return;
            }
            changed_.wait(lock, [&] { return stopped_ || index < written_ + ring_.size(); });
            if (stopped_) {
                return;
            }
            Chunk& chunk = ring_[index % ring_.size()];
            lock.unlock();

            const size_t firstRow = index * rowsPerChunk_;
            const size_t endRow = std::min<size_t>(firstRow + rowsPerChunk_, image_.height());
            try {
                chunk.bytes.resize(rowsPerChunk_ * rowBytes_);
            } catch (const std::bad_alloc&) {
                lock.lock();
                stopped_ = true;
                changed_.notify_all();
                return;
            }
            chunk.stats = PixelBlockStats();
            char* out = chunk.bytes.data();
            for (size_t row = firstRow; row < endRow; ++row) {
                const auto r = static_cast<uint16_t>(row);
                out = formatPixelRow(cursor_.rowAt(r), r, lookup, out, chunk.stats);
            }
            chunk.used = static_cast<size_t>(out - chunk.bytes.data());

            lock.lock();
            chunk.readyIndex = index;
            changed_.notify_all();
        }
    }

    // The calling thread: writes the chunks in order; stops everyone when a write fails.
    PixelBlockStats writeInOrder(IncludeWriter& writer) {
        PixelBlockStats stats;
        for (size_t index = 0; index < chunkCount_; ++index) {
            Chunk& chunk = ring_[index % ring_.size()];
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return chunk.readyIndex == index || stopped_; });
                if (chunk.readyIndex != index) {
                    break;
                }
            }
            writer.writeBlock(std::span(chunk.bytes.data(), chunk.used));
            stats.add(chunk.stats);
            std::unique_lock lock(mutex_);
            chunk.readyIndex = kNotReady;
            written_ = index + 1;
            if (!writer.ok()) {
                stopped_ = true;
            }
            changed_.notify_all();
            if (stopped_) {
                break;
            }
        }
        return stats;
    }

    const TgaImage& image_;
    const PixelRowCursor cursor_;
    const PixelNumbering& numbering_;
    const size_t rowBytes_;
    const size_t rowsPerChunk_;
    const size_t chunkCount_;
    const unsigned workers_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Chunk> ring_;
    size_t nextChunk_ = 0;
    size_t written_ = 0;
    bool stopped_ = false;  // a write failed or a worker ran out of memory
};

}  // namespace

std::optional<RowsWritten> writeRowsInParallel(IncludeWriter& writer, const TgaImage& image,
                                               const PixelNumbering& numbering, unsigned threads) {
    RowPipeline pipeline(image, numbering, threads);
    return pipeline.run(writer);
}

}  // namespace morvidex
