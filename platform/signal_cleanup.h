// The signals that end a run: the temporary files of the outputs being written are removed
// first, so that an interrupted run leaves nothing behind.
#pragma once

#include <signal.h>

#include <string>

namespace morvidex {

// On SIGINT, SIGTERM and SIGHUP, removes the temporary files of the outputs being written, then
// ends the process by the same signal. Call once, before the first output is created.
void installSignalCleanup();

// Each output being written holds a slot of its own, for the temporary name the handler
// removes while it is armed.
struct CleanupSlot;
CleanupSlot* claimCleanupSlot();
void releaseCleanupSlot(CleanupSlot* slot);  // disarmed too; null is ignored
void armCleanup(CleanupSlot* slot, int directory, const std::string& name);
// The same by the whole path, for a file whose directory is no longer held open; false for a
// path too long to keep.
bool armCleanupByPath(CleanupSlot* slot, const std::string& path);
void disarmCleanup(CleanupSlot* slot);

// While one lives, SIGINT, SIGTERM and SIGHUP wait: one sent meanwhile lands when it ends, so a
// run of renames is never cut between two of them.
class SignalsHeld {
  public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

  private:
    bool held_ = false;
    sigset_t previous_{};  // the thread's signal mask before
};

}  // namespace morvidex
