// Renaming the held outputs into place.
#include "driver/held_outputs.h"

#include "driver/messages.h"
#include "platform/signal_cleanup.h"
#include "platform/test_hold.h"

namespace morvidex {

bool HeldOutputs::commitAll(const Console& console) {
    const SignalsHeld held;
    for (auto& [file, subject] : files_) {
        if (const auto failure = failureOf(file->commit())) {
            console.failure(subject, messageOf(*failure));
            return false;
        }
        holdAt("renamed");
    }
    files_.clear();
    return true;
}

}  // namespace morvidex
