// The allocator's settings for a run: one process, a few stages one after another, each
// freeing buffers of a few hundred KiB to a few MiB that the next allocates again.
#include "driver/allocator_settings.h"

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

namespace morvidex {

void settleAllocator() {
#if defined(M_MMAP_THRESHOLD) && defined(M_TRIM_THRESHOLD) && defined(M_ARENA_MAX)
    // By default a buffer from 128 KiB up is mapped for itself and unmapped when freed, and the
    // heap's free top given back past 128 KiB: the next stage's buffer then takes fresh pages,
    // which the system zeroes and maps one fault at a time (about 2 us each on a virtual
    // machine), and every unmapping stops the cores the run's threads used to flush their
    // address caches. Kept in the heap, freed memory serves the next buffer as it is; only the
    // very large ones (a 4096 x 4096 picture's pixels) are still mapped for themselves.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    // One arena: a thread's allocations (its row buffers, its caches) come from memory earlier
    // stages freed, where an arena of its own would start from fresh pages.
    mallopt(M_ARENA_MAX, 1);
#endif
}

}  // namespace morvidex
