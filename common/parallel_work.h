// How many threads a large image's work is spread over, and running a job on that many.
// Small images stay on the calling thread: starting threads would cost more than it saves.
#pragma once

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

namespace morvidex {

inline constexpr uint64_t kPixelsPerThread = uint64_t{1} << 18;
inline constexpr unsigned kMaxThreads = 8;

// `requested` 0 means: chosen from the pixel count and the machine's cores.
inline unsigned threadCountFor(uint64_t pixelCount, unsigned requested) {
    if (requested != 0) {
        return requested;
    }
    const uint64_t useful = std::max<uint64_t>(1, pixelCount / kPixelsPerThread);
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::min<uint64_t>({useful, cores, kMaxThreads}));
}

// Calls job(i) for each i in [0, threads), each on a thread of its own; job(0) runs on the
// calling thread.
template <typename Job>
void runOnThreads(unsigned threads, Job job) {
    std::vector<std::thread> helpers;
    for (unsigned i = 1; i < threads; ++i) {
        helpers.emplace_back(job, i);
    }
    job(0u);
    for (std::thread& helper : helpers) {
        helper.join();
    }
}

}  // namespace morvidex
