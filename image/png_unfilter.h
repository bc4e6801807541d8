// Undoing PNG's row filters: None, Sub, Up, Average and Paeth, each a loop of its own, with
// SSE2 where the pixels are 3 or 4 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace morvidex {

// Writes the `bytes` unfiltered bytes of a row to `out` from its filtered bytes `in` (the
// filter byte left off), `previous` being the row above unfiltered (all zero for the first
// row), `pixelBytes` (1 to 8) the bytes a whole pixel spans. `in`, `previous` and `out` must
// each be readable and writable 16 bytes past `bytes`; `out` may not be `in` or `previous`.
// False for a filter type past 4.
bool unfilterRow(uint8_t filter, const uint8_t* in, const uint8_t* previous, uint8_t* out,
                 size_t bytes, size_t pixelBytes);

// Two rows filtered by Paeth, one after the other, as unfilterRow would undo them one at a
// time (`nextIn` the second's filtered bytes, `nextOut` its unfiltered ones, `out` the row above
// it), their work interleaved; `nextOut` may not be any of the others either. False, nothing
// written, where the pixels are not of 3 or 4 bytes (or there are no vectors): the rows are
// then undone one at a time.
bool unfilterPaethRows(const uint8_t* in, const uint8_t* nextIn, const uint8_t* previous,
                       uint8_t* out, uint8_t* nextOut, size_t bytes, size_t pixelBytes);

}  // namespace morvidex
