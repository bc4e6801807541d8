/* The tests' build-side unpacking program: `unpack rle|lzsa1|zx0 PACKED OUT` unpacks the file
 * PACKED with the example C unpacker of that format and writes the bytes to OUT; exit 1
 * where the data is refused as damaged. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

long unrle(const unsigned char *packed, size_t packed_size, unsigned char *out, size_t most);
long unlzsa1(const unsigned char *packed, size_t packed_size, unsigned char *out, size_t most);
long unzx0(const unsigned char *packed, size_t packed_size, unsigned char *out, size_t most);

int main(int argc, char **argv)
{
    static unsigned char packed[1 << 17], out[1 << 16];
    FILE *file;
    size_t size;
    long written;
    if (argc != 4 || (file = fopen(argv[2], "rb")) == NULL)
        return 2;
    size = fread(packed, 1, sizeof packed, file);
    fclose(file);
    if (strcmp(argv[1], "rle") == 0)
        written = unrle(packed, size, out, sizeof out);
    else if (strcmp(argv[1], "lzsa1") == 0)
        written = unlzsa1(packed, size, out, sizeof out);
    else
        written = unzx0(packed, size, out, sizeof out);
    if (written < 0)
        return 1;
    if ((file = fopen(argv[3], "wb")) == NULL || fwrite(out, 1, (size_t)written, file) != (size_t)written)
        return 2;
    return fclose(file) == 0 ? 0 : 2;
}
