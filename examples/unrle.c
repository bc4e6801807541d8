/* unrle.c - unpacks a block morvidex packed with --pack=rle, for tools on the build side.
 *
 * The packed data is commands: 0 ends; 1 to 127, that many bytes follow and are copied; 128
 * to 255, one byte follows and is written 256 - N times. unrle() reads at most `packed_size`
 * bytes and writes at most `most` bytes; it returns the count written, or -1 where the data
 * is damaged (it runs past its end, or would write more than `most`). */
#include <stddef.h>

long unrle(const unsigned char *packed, size_t packed_size, unsigned char *out, size_t most)
{
    size_t at = 0, written = 0;
    for (;;) {
        unsigned command, count;
        if (at >= packed_size)
            return -1;
        command = packed[at++];
        if (command == 0)
            return (long)written;
        count = command < 128 ? command : 256 - command;
        if (count > most - written)
            return -1;
        if (command < 128) {
            if (count > packed_size - at)
                return -1;
            while (count-- > 0)
                out[written++] = packed[at++];
        } else {
            if (at >= packed_size)
                return -1;
            while (count-- > 0)
                out[written++] = packed[at];
            ++at;
        }
    }
}
