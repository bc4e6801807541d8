// How a message names the free palette numbers.
#include "palette/palette_numbers.h"

namespace morvidex {

std::string PaletteNumbers::text() const {
    const size_t first = lowestFree();
    // With none free, the empty range "256 to 255" is what the message has always said.
    const size_t last = first == 256 ? 255 : highestFree();
    std::string text = first == last
                           ? "the number " + std::to_string(first)
                           : "the numbers " + std::to_string(first) + " to " + std::to_string(last);
    // Kept numbers inside the range, a run of them as one: "but 7", "but 200 to 215".
    for (size_t n = first; n <= last; ++n) {
        if (!free_.test(n)) {
            size_t end = n;
            while (end + 1 <= last && !free_.test(end + 1)) {
                ++end;
            }
            text += " but " + std::to_string(n) + (end > n ? " to " + std::to_string(end) : "");
            n = end;
        }
    }
    return text;
}

}  // namespace morvidex
