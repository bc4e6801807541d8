// Which indices an indexed picture held as its indices uses, in the order they first appear in
// its stored pixels: what a walk over its colours would meet, without expanding them.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "image/picture.h"

namespace morvidex {

// The indices the pixels use, each once, in order of first appearance; none where the threads'
// memory cannot be had. `threads` 0 chooses from the picture's size.
std::optional<std::vector<uint8_t>> indicesInOrderOfUse(const Picture& picture,
                                                        unsigned threads = 0);

}  // namespace morvidex
