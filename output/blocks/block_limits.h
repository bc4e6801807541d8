// What a DOS program can hold of an include's blocks, checked before anything is written: a
// compiled sprite stores within one 64 KiB segment of 320-byte rows, and the raw bytes' table
// of a sheet holds each frame's offset as a word.
#pragma once

#include <optional>
#include <string>

#include "common/outcome.h"
#include "image/picture.h"
#include "output/write_include_file.h"

namespace morvidex {

// Why the include of `picture` with these options would not fit, or none when it does.
std::optional<Failure> blockLimitFailure(const IncludeOptions& options, const Picture& picture);

}  // namespace morvidex
