// How many bytes an image file can need, from its first bytes: what a stream (a pipe, a FIFO)
// is read up to, so that an endless one (/dev/zero) is not read until memory runs out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace morvidex {

// The first bytes a bound is read from: a TGA header, or a PNG signature and header chunk.
inline constexpr size_t kStreamHeadBytes = 33;

// The most bytes the file starting with `head` (kStreamHeadBytes, or all of a shorter file)
// can need: its header, ID field, colour map and the largest pixel data its header announces;
// for a PNG the raw rows twice over and room for other chunks. A header this converter
// refuses (an all-zero one, say) needs nothing past itself.
uint64_t imageFileBound(std::span<const uint8_t> head);

// The same for each format, as the table of input formats takes them.
uint64_t pngFileBound(std::span<const uint8_t> head);
uint64_t tgaFileBound(std::span<const uint8_t> head);

}  // namespace morvidex
