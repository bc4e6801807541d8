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
    for (size_t n = first; n <= last; ++n) {
        if (!free_.test(n)) {
            text += " but " + std::to_string(n);
        }
    }
    return text;
}

}  // namespace morvidex
