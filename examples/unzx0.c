/* unzx0.c - unpacks a block morvidex packed with --pack=zx0 (a ZX0 block), for tools on the
 * build side.
 *
 * Literals and matches are told by bits, eight to a byte, each byte placed where the stream
 * first needs one; counts are interlaced Elias gamma codes; a new offset's high part of 256
 * ends the block (see docs/packing.md). unzx0() reads at most `packed_size` bytes and writes
 * at most `most` bytes; it returns the count written, or -1 where the data is damaged (it
 * runs past its end, reaches back before the first byte, or would write more than `most`).
 * No bytes unpack to nothing (the format cannot hold an empty block). */
#include <stddef.h>

struct bits {
    const unsigned char *packed;
    size_t size, at;
    unsigned byte, mask;
};

/* The next bit, or -1 where the bytes run out. */
static int next_bit(struct bits *b)
{
    int set;
    if (b->mask == 0) {
        if (b->at >= b->size)
            return -1;
        b->byte = b->packed[b->at++];
        b->mask = 0x80;
    }
    set = (b->byte & b->mask) != 0;
    b->mask >>= 1;
    return set;
}

/* A gamma code (its data bits inverted where asked; its first bit `first` where that is 0 or
 * 1), or -1 where the bytes run out or it passes `limit`. */
static long gamma(struct bits *b, int inverted, long limit, int first)
{
    long value = 1;
    for (;;) {
        int stop = first >= 0 ? first : next_bit(b), data;
        first = -1;
        if (stop != 0)
            return stop < 0 ? -1 : value;
        if ((data = next_bit(b)) < 0)
            return -1;
        value = value << 1 | (data ^ inverted);
        if (value > limit)
            return -1;
    }
}

long unzx0(const unsigned char *packed, size_t packed_size, unsigned char *out, size_t most)
{
    struct bits b;
    size_t written = 0, offset = 1;
    long limit = most < 0x100000L ? (long)most : 0x100000L, count, high;
    int new_offset = 0;
    b.packed = packed;
    b.size = packed_size;
    b.at = 0;
    b.byte = b.mask = 0;
    if (packed_size == 0)
        return 0;
    for (;;) {
        if (!new_offset) {
            /* Literals, then a match at the last offset or a new one. */
            if ((count = gamma(&b, 0, limit, -1)) < 0 || (size_t)count > packed_size - b.at ||
                (size_t)count > most - written)
                return -1;
            while (count-- > 0)
                out[written++] = packed[b.at++];
            if ((new_offset = next_bit(&b)) < 0)
                return -1;
            if (!new_offset) {
                if ((count = gamma(&b, 0, limit, -1)) < 0 || offset > written ||
                    (size_t)count > most - written)
                    return -1;
                for (; count > 0; --count, ++written)
                    out[written] = out[written - offset];
                if ((new_offset = next_bit(&b)) < 0)
                    return -1;
                continue;
            }
        }
        if ((high = gamma(&b, 1, 256, -1)) < 0)
            return -1;
        if (high == 256)
            return (long)written; /* the end */
        if (b.at >= packed_size)
            return -1;
        offset = (size_t)(high - 1) * 128 + (127 - (packed[b.at] >> 1)) + 1;
        if ((count = gamma(&b, 0, limit, packed[b.at++] & 1)) < 0 || offset > written ||
            (size_t)count + 1 > most - written)
            return -1;
        for (count += 1; count > 0; --count, ++written)
            out[written] = out[written - offset];
        if ((new_offset = next_bit(&b)) < 0)
            return -1;
    }
}
