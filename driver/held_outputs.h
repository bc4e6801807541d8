// Outputs written whole and held back, to be renamed into place together once every output of
// the run has been written: a failure that can be foreseen (a missing or read-only folder, a
// folder in the way, a full disk) then comes before the first rename.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "driver/console.h"
#include "platform/atomic_output_file.h"

namespace morvidex {

class HeldOutputs {
  public:
    // `subject` names the file in a failure message: its input, or its own name. The first
    // eight files are held open and unnamed (a descriptor for each and one for its folder), so
    // that even SIGKILL leaves nothing of them; those past them are parked, so that a run of many
    // outputs does not hold a descriptor for each.
    void add(std::unique_ptr<AtomicOutputFile> file, std::string subject) {
        parkPastTheFirst(*file);
        files_.emplace_back(std::move(file), std::move(subject));
    }

    // The same for the run's palette, which is renamed before every other output: a grown
    // palette keeps every number it had, so it is right beside the includes of before, while
    // a new include beside the palette of before may use a number that palette gives another
    // colour.
    void addFirst(std::unique_ptr<AtomicOutputFile> file, std::string subject) {
        parkPastTheFirst(*file);
        files_.emplace(files_.begin(), std::move(file), std::move(subject));
    }

    // Renames every held output into place, the palette first, then in the order they were
    // added, the catchable signals held meanwhile; false, the failure printed, when one could
    // not be (those before it stay in place).
    bool commitAll(const Console& console);

  private:
    static constexpr size_t kHeldOpen = 8;

    void parkPastTheFirst(AtomicOutputFile& file) const {
        if (files_.size() >= kHeldOpen) {
            file.park();
        }
    }

    std::vector<std::pair<std::unique_ptr<AtomicOutputFile>, std::string>> files_;
};

}  // namespace morvidex
