// The signals that end a run: the temporary file of the output being written is removed
// first, so that an interrupted run leaves nothing behind.
#pragma once

#include <string>

namespace morvidex {

// On SIGINT, SIGTERM and SIGHUP, removes the temporary file of the output being written, then
// ends the process by the same signal. Call once, before the first output is created.
void installSignalCleanup();

// The temporary name in `directory` that the handler removes, until disarmed. There is one
// such name: arming again replaces it.
void armCleanup(int directory, const std::string& name);
void disarmCleanup();

}  // namespace morvidex
