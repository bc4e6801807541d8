// Writes a benchmark image that looks like a drawing: runs of equal pixels, about a quarter
// of them black, every one of the requested colours used, from a fixed seed.
//   make_bench_image OUT WIDTH HEIGHT COLOURS raw24|rle32|png-rgb|png-rgba|png-rgb16|png-indexed
//   [SEED]
// The PNG kinds hold the same picture (indexed needs at most 255 colours), top row first; the
// RGBA one is opaque, the 16-bit one has each sample's byte repeated.
#include <spng.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "bench/run_length.h"

namespace {

// Low byte first, the order of TGA's 16-bit fields: 1024 (0x0400) goes out as 0, 4.
void put16(std::string& out, unsigned v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

// Takes 0xRRGGBB and writes blue, green, red, the order of TGA pixels; PNG samples go the other
// way round.
void putPixel(std::string& out, uint32_t rgb, bool alpha) {
    out.push_back(static_cast<char>(rgb & 0xFF));
    out.push_back(static_cast<char>((rgb >> 8) & 0xFF));
    out.push_back(static_cast<char>(rgb >> 16));
    if (alpha) {
        out.push_back(static_cast<char>(0xFF));
    }
}

// The picture as PNG through libspng's encoder: RGB, RGBA, 16-bit RGB, or palette indices with
// black first.
std::string encodePng(const std::vector<uint32_t>& pixels, uint32_t width, uint32_t height,
                      const std::vector<uint32_t>& palette, const std::string& kind) {
    const bool indexed = kind == "png-indexed";
    const bool alpha = kind == "png-rgba";
    const bool wide = kind == "png-rgb16";
    spng_ctx* context = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(context, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr header{width,
                     height,
                     static_cast<uint8_t>(wide ? 16 : 8),
                     static_cast<uint8_t>(indexed ? SPNG_COLOR_TYPE_INDEXED
                                          : alpha ? SPNG_COLOR_TYPE_TRUECOLOR_ALPHA
                                                  : SPNG_COLOR_TYPE_TRUECOLOR),
                     0,
                     0,
                     0};
    spng_set_ihdr(context, &header);
    // Samples lie row after row without padding or filter bytes, in the layout the header
    // declares, because SPNG_FMT_PNG takes pixels in the file's own format.
    std::string rows;
    if (indexed) {
        spng_plte plte{};
        // Entry 0 stays zeroed as black, so palette[i] moves to entry i + 1. A PNG palette holds
        // 256 entries, which leaves 255 for the colours.
        plte.n_entries = static_cast<uint32_t>(palette.size() + 1);
        for (size_t i = 0; i < palette.size(); ++i) {
            const uint32_t rgb = palette[i];
            plte.entries[i + 1] = {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                                   static_cast<uint8_t>(rgb), 255};
        }
        spng_set_plte(context, &plte);
        for (uint32_t rgb : pixels) {
            const auto at = std::find(palette.begin(), palette.end(), rgb);
            // Black is not in the palette, so its search ends at end() and must be answered before
            // the position is used; palette[0] gives index 1.
            rows.push_back(static_cast<char>(rgb == 0 ? 0 : at - palette.begin() + 1));
        }
    } else {
        for (uint32_t rgb : pixels) {
            for (int shift : {16, 8, 0}) {
                // Repeating the byte spreads 0..255 evenly over 0..65535 (0x80 becomes 0x8080) and
                // reads the same in either byte order.
                rows.append(wide ? 2 : 1, static_cast<char>(rgb >> shift));
            }
            if (alpha) {
                rows.push_back(static_cast<char>(0xFF));
            }
        }
    }
    std::string file;
    if (spng_encode_image(context, rows.data(), rows.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) ==
        0) {
        size_t length = 0;
        int error = 0;
        void* buffer = spng_get_png_buffer(context, &length, &error);
        file.assign(static_cast<const char*>(buffer), length);
        // libspng hands the buffer over to the caller, so it is freed here, after the copy.
        std::free(buffer);
    }
    spng_ctx_free(context);
    return file;
}

}  // namespace

// Builds the picture once as a flat list of 0xRRGGBB values, then encodes it whole in memory and
// writes it in one go. Exit code 2 means bad usage, 1 a failed write.
int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr,
                     "usage: make_bench_image OUT WIDTH HEIGHT COLOURS "
                     "raw24|rle32|png-rgb|png-rgba|png-rgb16|png-indexed [SEED]\n");
        return 2;
    }
    const std::string path = argv[1];
    const auto width = static_cast<uint32_t>(std::atoi(argv[2]));
    const auto height = static_cast<uint32_t>(std::atoi(argv[3]));
    const auto colours = static_cast<uint32_t>(std::atoi(argv[4]));
    const std::string kind = argv[5];
    const bool rle = kind == "rle32";
    // The standard fixes mt19937's output and no distribution is used, so equal arguments give the
    // same picture with any standard library.
    std::mt19937 random(argc > 6 ? static_cast<uint32_t>(std::atoi(argv[6])) : 1);

    std::vector<uint32_t> palette;
    std::unordered_set<uint32_t> seen;
    while (palette.size() < colours) {
        const uint32_t rgb = random() & 0xFFFFFF;
        // Black is kept out because it is drawn separately below, and repeats are refused, so the
        // palette ends with exactly the requested number of distinct colours.
        if (rgb != 0 && seen.insert(rgb).second) {
            palette.push_back(rgb);
        }
    }
    // Widened before multiplying, so that with a 64-bit size_t a product past 32 bits is kept.
    const size_t count = size_t{width} * height;
    std::vector<uint32_t> pixels;
    pixels.reserve(count);
    size_t nextUnused = 0;
    while (pixels.size() < count) {
        uint32_t rgb = 0;
        // The first runs walk the palette in order; only then do random draws begin, one in four
        // leaving black. A run takes up to 16 pixels, so 16 per colour always suffice to show them
        // all.
        if (nextUnused < palette.size()) {
            rgb = palette[nextUnused++];  // every colour appears at least once
        } else if (random() % 4 != 0) {
            rgb = palette[random() % palette.size()];
        }
        const size_t run = 1 + random() % 16;
        // The second condition cuts the last run at the picture's end. Runs pass over row ends,
        // and neighbouring runs may draw the same colour and merge.
        for (size_t k = 0; k < run && pixels.size() < count; ++k) {
            pixels.push_back(rgb);
        }
    }

    std::string out;
    if (kind.starts_with("png")) {
        out = encodePng(pixels, width, height, palette, kind);
    } else {
        // The 18-byte TGA header: no ID, no colour map, then type 10 (run-length true colour) or 2
        // (uncompressed). The nine zeros after it cover the colour map fields and the origin,
        // putting the width at byte 12.
        out += std::string{0, 0, static_cast<char>(rle ? 10 : 2)};
        out.append(9, '\0');
        put16(out, width);
        put16(out, height);
        out.push_back(static_cast<char>(rle ? 32 : 24));
        // The low four bits count alpha bits, 8 for rle32. Bit 0x20 stays clear, so the first row
        // in the list is the bottom one.
        out.push_back(static_cast<char>(rle ? 0x08 : 0x00));
        if (rle) {
            std::vector<uint32_t> opaque(pixels);
            for (uint32_t& value : opaque) {
                // Alpha goes in the top byte, which the packet writer puts last. It is the same
                // for every pixel, so runs stay as long: five equal pixels become 0x84 and one
                // 4-byte value.
                value |= 0xFF000000u;
            }
            morvidex::appendRunLengthPackets(out, opaque, 4);
        } else {
            for (uint32_t rgb : pixels) {
                putPixel(out, rgb, false);
            }
        }
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    // fclose is checked too, since buffered bytes may only reach the file there and fail.
    if (!file || std::fwrite(out.data(), 1, out.size(), file) != out.size() ||
        std::fclose(file) != 0) {
        std::perror(path.c_str());
        return 1;
    }
    return 0;
}
