// How many threads a large image's work is spread over, and running jobs on them. Small
// images stay on the calling thread: starting threads would cost more than it saves. A thread
// that cannot start (a process limit, no memory for its stack) costs speed, never the result.
#pragma once

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <thread>
#include <vector>

namespace morvidex {

inline constexpr uint64_t kPixelsPerThread = uint64_t{1} << 18;
// Passes that read the pixels and keep little (collecting colours, decoding, matching a
// palette) gain from every core; the row pipeline's workers take turns at the one file, and
// past a few of them they only wait for it.
inline constexpr unsigned kMaxThreads = 16;
inline constexpr unsigned kMaxRowWorkers = 6;

// The cores this thread may run on: those of its affinity mask (as `taskset` or a container's
// set of cores limits them), which the system answers in one call; else the machine's, which
// the C library reads from a file at every call.
inline unsigned usableCores() {
#if defined(__linux__) && defined(CPU_COUNT)
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (::sched_getaffinity(0, sizeof(cores), &cores) == 0 && CPU_COUNT(&cores) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&cores));
    }
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

// `requested` 0 means: chosen from the pixel count and the cores there are, at most `limit`.
inline unsigned threadCountFor(uint64_t pixelCount, unsigned requested,
                               unsigned limit = kMaxThreads) {
    if (requested != 0) {
        return requested;
    }
    const uint64_t useful = std::max<uint64_t>(1, pixelCount / kPixelsPerThread);
    const unsigned cores = usableCores();
    return static_cast<unsigned>(std::min<uint64_t>({useful, cores, limit}));
}

// Threads started for jobs, joined when the group ends. A job that runs out of memory is
// stopped there and noted, so no exception leaves a thread.
//
// The threads have 1 MiB stacks (the jobs keep a few tens of KiB on them) where the default is
// 8 MiB: the C library keeps that many small stacks for the next threads instead of unmapping
// and mapping each again, which halves the cost of starting and joining a group of 16.
class ThreadGroup {
  public:
    ThreadGroup() {
        attributesSet_ = ::pthread_attr_init(&attributes_) == 0;
        if (attributesSet_) {
            ::pthread_attr_setstacksize(&attributes_, kStackBytes);
        }
    }
    ThreadGroup(const ThreadGroup&) = delete;
    ThreadGroup& operator=(const ThreadGroup&) = delete;
    ~ThreadGroup() {
        join();
        if (attributesSet_) {
            ::pthread_attr_destroy(&attributes_);
        }
    }

    // Starts job() on a thread of its own; false when the thread cannot start.
    template <typename Job>
    bool start(Job job) {
        std::unique_ptr<Task> task(new (std::nothrow) TaskFor<Job>(*this, std::move(job)));
        if (!task) {
            return false;
        }
        try {
            threads_.reserve(threads_.size() + 1);
        } catch (const std::bad_alloc&) {
            return false;
        }
        pthread_t thread;
        if (::pthread_create(&thread, attributesSet_ ? &attributes_ : nullptr, &runTask,
                             task.get()) != 0) {
            return false;
        }
        task.release();  // the thread owns it now
        threads_.push_back(thread);
        return true;
    }

    // Runs job() on the calling thread with the same guard.
    template <typename Job>
    void runHere(Job& job) {
        guarded(job);
    }

    void join() {
        for (pthread_t thread : threads_) {
            ::pthread_join(thread, nullptr);
        }
        threads_.clear();
    }

    // Whether any job stopped for want of memory.
    bool outOfMemory() const { return outOfMemory_; }

  private:
    static constexpr size_t kStackBytes = size_t{1} << 20;

    struct Task {
        virtual ~Task() = default;
        virtual void run() = 0;
    };
    template <typename Job>
    struct TaskFor final : Task {
        TaskFor(ThreadGroup& group, Job job) : group_(group), job_(std::move(job)) {}
        void run() override { group_.guarded(job_); }
        ThreadGroup& group_;
        Job job_;
    };
    static void* runTask(void* task) {
        std::unique_ptr<Task>(static_cast<Task*>(task))->run();
        return nullptr;
    }

    template <typename Job>
    void guarded(Job& job) {
        try {
            job();
        } catch (const std::bad_alloc&) {
            outOfMemory_ = true;
        }
    }

    pthread_attr_t attributes_{};
    bool attributesSet_ = false;
    std::vector<pthread_t> threads_;
    std::atomic<bool> outOfMemory_{false};
};

// Waits until `value` is as `done` wants it (sleeping between its changes); what it then holds.
template <typename T, typename Done>
T awaitUntil(const std::atomic<T>& value, Done done) {
    for (T seen = value.load(std::memory_order_acquire);;
         seen = value.load(std::memory_order_acquire)) {
        if (done(seen)) {
            return seen;
        }
        value.wait(seen, std::memory_order_acquire);
    }
}

// Calls job(i) once for each i in [0, threads): job(0) on the calling thread, the others on
// threads of their own, or on the calling thread after job(0) where a thread cannot start.
// False when a job ran out of memory (the work is then incomplete).
template <typename Job>
bool runOnThreads(unsigned threads, Job job) {
    ThreadGroup group;
    std::vector<unsigned> notStarted;
    for (unsigned i = 1; i < threads; ++i) {
        if (!group.start([&job, i] { job(i); })) {
            notStarted.push_back(i);
        }
    }
    auto here = [&] {
        job(0u);
        for (unsigned i : notStarted) {
            job(i);
        }
    };
    group.runHere(here);
    group.join();
    return !group.outOfMemory();
}

}  // namespace morvidex
