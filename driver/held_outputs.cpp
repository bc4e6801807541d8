// Renaming the held outputs into place.
#include "driver/held_outputs.h"

#include "driver/messages.h"

namespace morvidex {

bool HeldOutputs::commitAll(const Console& console) {
    for (auto& [file, subject] : files_) {
        if (const auto failure = failureOf(file->commit())) {
            console.failure(subject, messageOf(*failure));
            return false;
        }
    }
    files_.clear();
    return true;
}

}  // namespace morvidex
