// Allocating large buffers, in huge pages where the system offers them.
#include "common/large_buffer.h"

#include <cstring>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

namespace morvidex {

LargeBuffer allocateLargeBuffer(size_t bytes, bool zeroed) {
    constexpr size_t kHugePage = size_t{2} << 20;
    void* memory = nullptr;
#ifdef MADV_HUGEPAGE
    if (bytes >= kHugePage) {
        // Whole huge pages, aligned to them; the advice is only a hint, the memory is the same
        // without it.
        const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        memory = std::aligned_alloc(kHugePage, rounded);
        if (memory != nullptr) {
            ::madvise(memory, rounded, MADV_HUGEPAGE);
        }
    }
#endif
    if (memory == nullptr) {
        memory = std::malloc(bytes > 0 ? bytes : 1);
    }
    if (memory != nullptr && zeroed) {
        std::memset(memory, 0, bytes);
    }
    return LargeBuffer(static_cast<uint8_t*>(memory));
}

void populateForWriting(uint8_t* bytes, size_t size) {
#ifdef MADV_POPULATE_WRITE
    const auto pageBytes = static_cast<uintptr_t>(4096);
    const auto first = (reinterpret_cast<uintptr_t>(bytes) + pageBytes - 1) & ~(pageBytes - 1);
    const auto end = (reinterpret_cast<uintptr_t>(bytes) + size) & ~(pageBytes - 1);
    if (end > first) {
        ::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
    }
#else
    static_cast<void>(bytes);
    static_cast<void>(size);
#endif
}

}  // namespace morvidex
