// Row filters undone: the bytes of a pixel depend on the pixel to their left, so Sub, Average
// and Paeth go a pixel at a time, the channels of one pixel side by side in a vector register.
#include "image/png_unfilter.h"

#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace morvidex {

namespace {

uint8_t paeth(uint8_t a, uint8_t b, uint8_t c) {
    const int pa = std::abs(int{b} - int{c});
    const int pb = std::abs(int{a} - int{c});
    const int pc = std::abs(int{a} + int{b} - 2 * int{c});
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

void unfilterScalar(uint8_t filter, const uint8_t* in, const uint8_t* previous, uint8_t* out,
                    size_t bytes, size_t pixelBytes) {
    const size_t first = pixelBytes < bytes ? pixelBytes : bytes;
    switch (filter) {
        case 1:
            std::memcpy(out, in, first);
            for (size_t i = first; i < bytes; ++i) {
                out[i] = static_cast<uint8_t>(in[i] + out[i - pixelBytes]);
            }
            break;
        case 3:
            for (size_t i = 0; i < first; ++i) {
                out[i] = static_cast<uint8_t>(in[i] + previous[i] / 2);
            }
            for (size_t i = first; i < bytes; ++i) {
                out[i] = static_cast<uint8_t>(in[i] + (out[i - pixelBytes] + previous[i]) / 2);
            }
            break;
        case 4:
            for (size_t i = 0; i < first; ++i) {
                out[i] = static_cast<uint8_t>(in[i] + previous[i]);
            }
            for (size_t i = first; i < bytes; ++i) {
                out[i] = static_cast<uint8_t>(
                    in[i] + paeth(out[i - pixelBytes], previous[i], previous[i - pixelBytes]));
            }
            break;
        default:
            break;
    }
}

#if defined(__SSE2__)

__m128i load32(const uint8_t* bytes) {
    int32_t value;
    std::memcpy(&value, bytes, 4);
    return _mm_cvtsi32_si128(value);
}

void store32(uint8_t* bytes, __m128i value) {
    const int32_t low = _mm_cvtsi128_si32(value);
    std::memcpy(bytes, &low, 4);
}

// One pixel of Paeth in 16-bit lanes: a the pixel to the left, b above, c above-left, all
// unfiltered, and the filtered pixel; the pixel unfiltered. Paeth's choice as p = a + b - c:
// a where |p - a| = |b - c| is the least, else b where |p - b| = |a - c| is no more than
// |p - c| = |a - c + b - c|, else c. Only what follows from a is on the path from one pixel to
// the next.
__m128i paethStep(__m128i a, __m128i b, __m128i c, __m128i filtered) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i toB = _mm_sub_epi16(b, c);
    const __m128i pa = _mm_max_epi16(toB, _mm_sub_epi16(zero, toB));
    const __m128i bXorC = _mm_xor_si128(b, c);
    const __m128i toA = _mm_sub_epi16(a, c);
    const __m128i both = _mm_add_epi16(toA, toB);
    const __m128i pb = _mm_max_epi16(toA, _mm_sub_epi16(zero, toA));
    const __m128i pc = _mm_max_epi16(both, _mm_sub_epi16(zero, both));
    // c where pc < pb, else b; a unless pa is more than the least of pb and pc.
    const __m128i takeC = _mm_cmpgt_epi16(pb, pc);
    const __m128i notA = _mm_cmpgt_epi16(pa, _mm_min_epi16(pb, pc));
    const __m128i bc = _mm_xor_si128(b, _mm_and_si128(takeC, bXorC));
    const __m128i predictor = _mm_xor_si128(a, _mm_and_si128(notA, _mm_xor_si128(a, bc)));
    return _mm_and_si128(_mm_add_epi16(predictor, filtered), _mm_set1_epi16(0xFF));
}

// A row being undone by Paeth, a pixel a step: the pixel to the left and the one above it.
struct PaethRow {
    __m128i a = _mm_setzero_si128();
    __m128i c = _mm_setzero_si128();

    // The pixel at `in` (filtered) to `out`, `b` the one above it; `a` is then the pixel made.
    void step(__m128i b, const uint8_t* in, uint8_t* out) {
        const __m128i zero = _mm_setzero_si128();
        a = paethStep(a, b, c, _mm_unpacklo_epi8(load32(in), zero));
        store32(out, _mm_packus_epi16(a, zero));
        c = b;
    }
};

// Two Paeth rows at once, the second's pixel above being the one the first has just made: each
// pixel waits on the one to its left, so the two rows' paths run side by side.
void unfilterPaethPair(const uint8_t* in, const uint8_t* nextIn, const uint8_t* previous,
                       uint8_t* out, uint8_t* nextOut, size_t bytes, size_t pixelBytes) {
    PaethRow row;
    PaethRow nextRow;
    for (size_t i = 0; i < bytes; i += pixelBytes) {
        row.step(_mm_unpacklo_epi8(load32(previous + i), _mm_setzero_si128()), in + i, out + i);
        nextRow.step(row.a, nextIn + i, nextOut + i);
    }
}

// One pixel of 3 or 4 bytes a step; a 3-byte pixel's stores reach a byte into the next one,
// which its own store then writes.
void unfilterPixels(uint8_t filter, const uint8_t* in, const uint8_t* previous, uint8_t* out,
                    size_t bytes, size_t pixelBytes) {
    const __m128i zero = _mm_setzero_si128();
    __m128i left = zero;
    switch (filter) {
        case 1:
            for (size_t i = 0; i < bytes; i += pixelBytes) {
                left = _mm_add_epi8(left, load32(in + i));
                store32(out + i, left);
            }
            break;
        case 3: {
            const __m128i ones = _mm_set1_epi8(1);
            for (size_t i = 0; i < bytes; i += pixelBytes) {
                const __m128i up = load32(previous + i);
                // The rounded-up mean less the bit it rounded: (a + b) / 2 without overflow.
                const __m128i mean = _mm_sub_epi8(_mm_avg_epu8(left, up),
                                                  _mm_and_si128(_mm_xor_si128(left, up), ones));
                left = _mm_add_epi8(mean, load32(in + i));
                store32(out + i, left);
            }
            break;
        }
        case 4: {
            PaethRow row;
            for (size_t i = 0; i < bytes; i += pixelBytes) {
                row.step(_mm_unpacklo_epi8(load32(previous + i), zero), in + i, out + i);
            }
            break;
        }
        default:
            break;
    }
}

#endif

}  // namespace

bool unfilterPaethRows([[maybe_unused]] const uint8_t* in, [[maybe_unused]] const uint8_t* nextIn,
                       [[maybe_unused]] const uint8_t* previous, [[maybe_unused]] uint8_t* out,
                       [[maybe_unused]] uint8_t* nextOut, [[maybe_unused]] size_t bytes,
                       [[maybe_unused]] size_t pixelBytes) {
#if defined(__SSE2__)
    if (pixelBytes == 3 || pixelBytes == 4) {
        unfilterPaethPair(in, nextIn, previous, out, nextOut, bytes, pixelBytes);
        return true;
    }
#endif
    return false;
}

bool unfilterRow(uint8_t filter, const uint8_t* in, const uint8_t* previous, uint8_t* out,
                 size_t bytes, size_t pixelBytes) {
    switch (filter) {
        case 0:
            std::memcpy(out, in, bytes);
            return true;
        case 2:
            // Plain enough for the compiler to vectorise.
            for (size_t i = 0; i < bytes; ++i) {
                out[i] = static_cast<uint8_t>(in[i] + previous[i]);
            }
            return true;
        case 1:
        case 3:
        case 4:
#if defined(__SSE2__)
            if (pixelBytes == 3 || pixelBytes == 4) {
                unfilterPixels(filter, in, previous, out, bytes, pixelBytes);
                return true;
            }
#endif
            unfilterScalar(filter, in, previous, out, bytes, pixelBytes);
            return true;
        default:
            return false;
    }
}

}  // namespace morvidex
