// Memory for the large buffers (decoded pixels and their flags, the rows being formatted).
// Where the system has transparent huge pages they are asked for: a 2 MiB page costs one fault
// where 4 KiB pages cost 512, and goes back to the system as quickly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace morvidex {

struct LargeBufferFree {
    void operator()(uint8_t* bytes) const { std::free(bytes); }
};

using LargeBuffer = std::unique_ptr<uint8_t[], LargeBufferFree>;

// `bytes` of memory, all zero where `zeroed`; null when there is not enough.
LargeBuffer allocateLargeBuffer(size_t bytes, bool zeroed = false);

// Has the system give memory to the whole pages of [bytes, bytes + size) now, as a write would,
// without changing what they hold: another thread can do it ahead of the one that writes
// there, so that the cost of fresh pages is shared. Nothing where the system cannot.
void populateForWriting(uint8_t* bytes, size_t size);

}  // namespace morvidex
