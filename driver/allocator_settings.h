// How the C library's allocator serves a run.
#pragma once

namespace morvidex {

// Keeps the memory a run frees for what it allocates next, and has the threads share it:
// called once, before anything is allocated for the run and before any thread starts.
void settleAllocator();

}  // namespace morvidex
