// Encoding a row as runs.
#include "output/blocks/sprite_runs.h"

#include <algorithm>

namespace morvidex {

void appendRuns(std::span<const uint8_t> numbers, uint8_t transparent, std::vector<uint8_t>& runs) {
    size_t x = 0;
    for (;;) {
        size_t skip = 0;
        while (x < numbers.size() && numbers[x] == transparent) {
            ++skip;
            ++x;
        }
        if (x == numbers.size()) {
            runs.push_back(kRunsRowEnd);
            return;
        }
        for (; skip > 254; skip -= 254) {
            runs.insert(runs.end(), {254, 0});
        }
        const size_t start = x;
        while (x < numbers.size() && numbers[x] != transparent) {
            ++x;
        }
        for (size_t at = start; at < x;) {
            const size_t count = std::min<size_t>(255, x - at);
            runs.push_back(static_cast<uint8_t>(at == start ? skip : 0));
            runs.push_back(static_cast<uint8_t>(count));
            runs.insert(runs.end(), numbers.begin() + static_cast<ptrdiff_t>(at),
                        numbers.begin() + static_cast<ptrdiff_t>(at + count));
            at += count;
        }
    }
}

}  // namespace morvidex
