// Removing the temporary files of the outputs being written when a signal ends the run.
#include "platform/signal_cleanup.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace morvidex {

// What the handler may touch: lock-free atomics and fixed buffers in chunks that, once made,
// are never moved or freed. A slot a temporary file.
struct CleanupSlot {
    std::atomic<bool> taken{false};  // claimed by an output
    std::atomic<bool> armed{false};  // its name is set: the handler removes it
    std::atomic<int> directory{-1};
    std::atomic<bool> byPath{false};  // the name is `path`, not `name` in `directory`
    char name[32] = {};
    char path[4096] = {};
};

namespace {

struct SlotChunk {
    CleanupSlot slots[16];
    std::atomic<SlotChunk*> next{nullptr};
};

SlotChunk& firstChunk() {
    static SlotChunk chunk;
    return chunk;
}

void onTerminatingSignal(int number) {
    for (SlotChunk* chunk = &firstChunk(); chunk != nullptr; chunk = chunk->next.load()) {
        for (CleanupSlot& slot : chunk->slots) {
            if (slot.armed.load()) {
                if (slot.byPath.load()) {
                    ::unlink(slot.path);
                } else {
                    ::unlinkat(slot.directory.load(), slot.name, 0);
                }
            }
        }
    }
    ::signal(number, SIG_DFL);
    ::raise(number);  // delivered as the handler returns: the process ends by this signal
}

}  // namespace

CleanupSlot* claimCleanupSlot() {
    for (SlotChunk* chunk = &firstChunk();; chunk = chunk->next.load()) {
        for (CleanupSlot& slot : chunk->slots) {
            bool expected = false;
            if (slot.taken.compare_exchange_strong(expected, true)) {
                return &slot;
            }
        }
        if (chunk->next.load() == nullptr) {
            SlotChunk* added = new SlotChunk;  // never freed: the handler may be walking it
            SlotChunk* none = nullptr;
            if (!chunk->next.compare_exchange_strong(none, added)) {
                delete added;
            }
        }
    }
}

void releaseCleanupSlot(CleanupSlot* slot) {
    if (slot != nullptr) {
        disarmCleanup(slot);
        slot->taken.store(false);
    }
}

void armCleanup(CleanupSlot* slot, int directory, const std::string& name) {
    slot->armed.store(false);
    std::snprintf(slot->name, sizeof slot->name, "%s", name.c_str());
    slot->directory.store(directory);
    slot->byPath.store(false);
    slot->armed.store(true);
}

bool armCleanupByPath(CleanupSlot* slot, const std::string& path) {
    if (path.size() >= sizeof slot->path) {
        return false;
    }
    slot->armed.store(false);
    std::snprintf(slot->path, sizeof slot->path, "%s", path.c_str());
    slot->byPath.store(true);
    slot->armed.store(true);
    return true;
}

void disarmCleanup(CleanupSlot* slot) {
    slot->armed.store(false);
}

void installSignalCleanup() {
    struct sigaction action {};
    action.sa_handler = onTerminatingSignal;
    sigemptyset(&action.sa_mask);
    for (int number : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction previous {};
        // A signal ignored by whoever started us (nohup, a shell's background job) stays so.
        if (::sigaction(number, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN) {
            ::sigaction(number, &action, nullptr);
        }
    }
}

SignalsHeld::SignalsHeld() {
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int number : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&blocked, number);
    }
    held_ = ::pthread_sigmask(SIG_BLOCK, &blocked, &previous_) == 0;
}

SignalsHeld::~SignalsHeld() {
    if (held_) {
        ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
}

}  // namespace morvidex
