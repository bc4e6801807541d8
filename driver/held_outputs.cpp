// Renaming the held outputs into place.
#include "driver/held_outputs.h"

#include "driver/messages.h"

namespace morvidex {

bool HeldOutputs::commitAll(const Console& console) {
    for (auto& [file, subject] : files_) {
        if (const auto failure = messageFor(file->commit())) {
            console.failure(subject, *failure);
            return false;
        }
    }
    files_.clear();
    return true;
}

}  // namespace morvidex
