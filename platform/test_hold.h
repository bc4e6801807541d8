// A pause at a named point of the run, for tests that must act while the converter is there
// (cut the input short, send a signal). Built only into the second binary the tests use,
// morvidex-hooks (MORVIDEX_TEST_HOOKS); in morvidex holdAt does nothing.
#pragma once

namespace morvidex {

// With MORVIDEX_HOLD=POINT:FILE in the environment and FILE present, holdAt(POINT) creates
// FILE.here and waits until FILE is removed (at most 30 seconds).
void holdAt(const char* point);

// Whether outputs must be written under temporary names, as where the system has no unnamed
// files: with MORVIDEX_NAMED_TEMPORARIES in the environment, in morvidex-hooks alone.
bool namedTemporariesOnly();

}  // namespace morvidex
