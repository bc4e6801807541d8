// Which palette numbers a run's colours may take: from the first the offset gives up to 255,
// but those kept for something else (a shared palette's transparent number). The shared
// palette, the extended palette, the bound on --colours and the messages that name the free
// numbers all ask here.
#pragma once

#include <bitset>
#include <cstddef>
#include <optional>
#include <string>

namespace morvidex {

class PaletteNumbers {
  public:
    // The numbers from `first` to 255.
    explicit PaletteNumbers(size_t first) {
        for (size_t n = first; n < 256; ++n) {
            free_.set(n);
        }
    }

    // Takes `number` out of the free ones, where it is one of them.
    void keep(std::optional<size_t> number) {
        if (number && *number < 256) {
            free_.reset(*number);
        }
    }

    bool isFree(size_t number) const { return number < 256 && free_.test(number); }
    size_t freeCount() const { return free_.count(); }
    // The lowest and the highest free number; 256 for both where none is free.
    size_t lowestFree() const {
        for (size_t n = 0; n < 256; ++n) {
            if (free_.test(n)) {
                return n;
            }
        }
        return 256;
    }
    size_t highestFree() const {
        for (size_t n = 256; n-- > 0;) {
            if (free_.test(n)) {
                return n;
            }
        }
        return 256;
    }

    // "the numbers 1 to 255 but 7", "the number 5": the free numbers as a message names them,
    // one kept number inside their range named after "but".
    std::string text() const;

  private:
    std::bitset<256> free_;
};

}  // namespace morvidex
