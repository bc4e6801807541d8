// Dithering by search: each pixel's entry chosen, among the few nearest its colour, so that
// the picture seen from a step back (blurred by a Gaussian of one pixel) is as near the
// source as Floyd-Steinberg's, with as little grain (the error's spread over each 7 x 7
// window) as the search can leave. Error diffusion decides each pixel once, from what lies
// before it; the search walks the picture again and again, changing any pixel that lowers
// the whole error, the grain weighed heavily first and less at each stage until the
// picture blurred comes as near the source as Floyd-Steinberg's: it dithers where that pays
// and leaves smooth areas nearly as mapped.
#pragma once

#include <cstdint>
#include <span>

#include "image/rgb6.h"

namespace morvidex {

// The pixels in displayed order, `width` x `height`: `rgb` their 8-bit red, green and blue,
// `opaque` 1 for a pixel that takes an entry (0: it neither takes one nor counts), `entries`
// the palette's (at most 256), `smooth` Floyd-Steinberg's
// choice (the nearness to reach once blurred). `chosen` holds each opaque
// pixel's nearest entry and is changed in place; an entry is taken only where its red less
// green and green less blue stay within 20 of the pixel's (no speckle of another hue). Any
// count of `threads` gives the same result on any machine. False when there was no memory.
bool searchEntries(uint32_t width, uint32_t height, std::span<const uint8_t> rgb,
                   std::span<const uint8_t> opaque, std::span<const Rgb6> entries,
                   std::span<const uint16_t> smooth, std::span<uint16_t> chosen, unsigned threads);

}  // namespace morvidex
