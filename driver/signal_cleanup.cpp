// Removing the temporary file of the output being written when a signal ends the run.
#include "driver/signal_cleanup.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace morvidex {

namespace {

// What the handler may touch: lock-free atomics and a fixed buffer, set up before it can
// need them.
struct CleanupState {
    std::atomic<bool> cleanupArmed{false};
    std::atomic<int> cleanupDirectory{-1};
    char cleanupName[32] = {};
};

CleanupState& cleanupState() {
    static CleanupState state;
    return state;
}

void onTerminatingSignal(int number) {
    CleanupState& state = cleanupState();
    if (state.cleanupArmed.load()) {
        ::unlinkat(state.cleanupDirectory.load(), state.cleanupName, 0);
    }
    ::signal(number, SIG_DFL);
    ::raise(number);  // delivered as the handler returns: the process ends by this signal
}

}  // namespace

void armCleanup(int directory, const std::string& name) {
    CleanupState& state = cleanupState();
    state.cleanupArmed.store(false);
    std::snprintf(state.cleanupName, sizeof state.cleanupName, "%s", name.c_str());
    state.cleanupDirectory.store(directory);
    state.cleanupArmed.store(true);
}

void disarmCleanup() {
    cleanupState().cleanupArmed.store(false);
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

}  // namespace morvidex
