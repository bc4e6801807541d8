/* unlzsa1.c - unpacks a block morvidex packed with --pack=lzsa1 (an LZSA1 raw block), for
 * tools on the build side.
 *
 * Each command is a token (O|LLL|MMMM), its literals, an offset back into what was unpacked
 * and a match length (see docs/packing.md); a match length of 238 and a zero word ends the
 * block. unlzsa1() reads at most `packed_size` bytes and writes at most `most` bytes; it
 * returns the count written, or -1 where the data is damaged (it runs past its end, reaches
 * back before the first byte, or would write more than `most`). */
#include <stddef.h>

/* A length past its field: the next byte plus `base`, or 256 and the byte after (`two`), or
 * the word after (`three`). -1 where the bytes run out. */
static long length_after(const unsigned char *packed, size_t packed_size, size_t *at,
                         unsigned base, unsigned two, unsigned three)
{
    unsigned first;
    if (*at >= packed_size)
        return -1;
    first = packed[(*at)++];
    if (first == two) {
        if (*at >= packed_size)
            return -1;
        return 256 + packed[(*at)++];
    }
    if (first == three) {
        long value;
        if (packed_size - *at < 2)
            return -1;
        value = packed[*at] | (long)packed[*at + 1] << 8;
        *at += 2;
        return value;
    }
    return (long)(base + first);
}

long unlzsa1(const unsigned char *packed, size_t packed_size, unsigned char *out, size_t most)
{
    size_t at = 0, written = 0;
    for (;;) {
        unsigned token, low, high = 0xFF;
        long literals, match;
        size_t offset;
        if (at >= packed_size)
            return -1;
        token = packed[at++];
        literals = token >> 4 & 7;
        if (literals == 7 && (literals = length_after(packed, packed_size, &at, 7, 250, 249)) < 0)
            return -1;
        if ((size_t)literals > packed_size - at || (size_t)literals > most - written)
            return -1;
        while (literals-- > 0)
            out[written++] = packed[at++];
        if (at >= packed_size)
            return -1;
        low = packed[at++];
        if (token & 0x80) {
            if (at >= packed_size)
                return -1;
            high = packed[at++];
        }
        match = (token & 15) + 3;
        if (match == 18) {
            if ((match = length_after(packed, packed_size, &at, 18, 239, 238)) < 0)
                return -1;
            if (match == 0)
                return (long)written; /* the end */
        }
        offset = 0x10000 - (high << 8 | low);
        if (offset > written || (size_t)match > most - written)
            return -1;
        while (match-- > 0) {
            out[written] = out[written - offset];
            ++written;
        }
    }
}
