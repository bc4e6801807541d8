// The least a reader of a non-interlaced 8- or 16-bit PNG must do, as one program: read the
// file, walk its chunks checking every checksum, inflate the IDAT stream with libdeflate in one
// call (its Adler-32 checked), and undo each row's filter in plain C, one loop a filter type.
// Nothing is written.
// bench/run holds the converter's PNG rows against it.
//   png_floor INPUT
#include <libdeflate.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

uint32_t big32(const uint8_t* bytes) {
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
           bytes[3];
}

int fail(const char* what) {
    std::fprintf(stderr, "png_floor: %s\n", what);
    return 1;
}

int paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        return fail("usage: png_floor INPUT");
    }
    std::FILE* in = std::fopen(argv[1], "rb");
    if (in == nullptr) {
        return fail("cannot open the input");
    }
    std::vector<uint8_t> file;
    uint8_t block[1 << 16];
    for (size_t got; (got = std::fread(block, 1, sizeof block, in)) > 0;) {
        file.insert(file.end(), block, block + got);
    }
    std::fclose(in);

    uint32_t width = 0;
    uint32_t height = 0;
    size_t pixelBytes = 0;
    std::vector<uint8_t> compressed;
    size_t at = 8;
    bool ended = false;
    while (!ended) {
        if (file.size() < at + 12) {
            return fail("truncated");
        }
        const uint32_t length = big32(&file[at]);
        if (file.size() - at - 12 < length) {
            return fail("truncated");
        }
        const uint8_t* type = &file[at + 4];
        if (libdeflate_crc32(0, type, length + 4) != big32(type + 4 + length)) {
            return fail("bad checksum");
        }
        if (std::memcmp(type, "IHDR", 4) == 0) {
            width = big32(type + 4);
            height = big32(type + 8);
            const int channels = type[13] == 2 ? 3 : type[13] == 6 ? 4 : type[13] == 4 ? 2 : 1;
            pixelBytes = size_t(channels) * type[12] / 8;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            compressed.insert(compressed.end(), type + 4, type + 4 + length);
        }
        ended = std::memcmp(type, "IEND", 4) == 0;
        at += size_t{length} + 12;
    }
    const size_t rowBytes = width * pixelBytes;
    std::vector<uint8_t> raw(height * (rowBytes + 1));
    libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
    if (libdeflate_zlib_decompress(inflater, compressed.data(), compressed.size(), raw.data(),
                                   raw.size(), nullptr) != LIBDEFLATE_SUCCESS) {
        return fail("bad image data");
    }
    libdeflate_free_decompressor(inflater);

    std::vector<uint8_t> zero(rowBytes);
    const uint8_t* previous = zero.data();
    uint32_t sum = 0;
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = &raw[y * (rowBytes + 1)];
        const uint8_t filter = row[0];
        uint8_t* p = row + 1;
        const size_t bpp = pixelBytes;
        // One plain loop a filter type, chosen once a row.
        switch (filter) {
            case 0:
                break;
            case 1:
                for (size_t x = bpp; x < rowBytes; ++x) {
                    p[x] = static_cast<uint8_t>(p[x] + p[x - bpp]);
                }
                break;
            case 2:
                for (size_t x = 0; x < rowBytes; ++x) {
                    p[x] = static_cast<uint8_t>(p[x] + previous[x]);
                }
                break;
            case 3:
                for (size_t x = 0; x < bpp; ++x) {
                    p[x] = static_cast<uint8_t>(p[x] + previous[x] / 2);
                }
                for (size_t x = bpp; x < rowBytes; ++x) {
                    p[x] = static_cast<uint8_t>(p[x] + (p[x - bpp] + previous[x]) / 2);
                }
                break;
            case 4:
                for (size_t x = 0; x < bpp; ++x) {
                    p[x] = static_cast<uint8_t>(p[x] + previous[x]);
                }
                for (size_t x = bpp; x < rowBytes; ++x) {
                    p[x] = static_cast<uint8_t>(p[x] +
                                                paeth(p[x - bpp], previous[x], previous[x - bpp]));
                }
                break;
            default:
                return fail("bad filter type");
        }
        sum += p[rowBytes / 2];
        previous = p;
    }
    // The rows are used, so that none of the work above can be left out.
    return sum == 0xFFFFFFFFu ? 3 : 0;
}
