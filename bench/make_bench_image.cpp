// Writes a benchmark image that looks like a drawing: runs of equal pixels, about a quarter
// of them black, every one of the requested colours used, from a fixed seed.
//   make_bench_image OUT WIDTH HEIGHT COLOURS raw24|rle32 [SEED]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

void put16(std::string& out, unsigned v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

void putPixel(std::string& out, uint32_t rgb, bool alpha) {
    out.push_back(static_cast<char>(rgb & 0xFF));
    out.push_back(static_cast<char>((rgb >> 8) & 0xFF));
    out.push_back(static_cast<char>(rgb >> 16));
    if (alpha) {
        out.push_back(static_cast<char>(0xFF));
    }
}

// Run-length packets over the whole pixel stream: runs of 2 or more as run packets, the
// rest gathered into raw packets, each at most 128 pixels.
void encodeRle(std::string& out, const std::vector<uint32_t>& pixels) {
    size_t i = 0;
    while (i < pixels.size()) {
        size_t run = 1;
        while (i + run < pixels.size() && run < 128 && pixels[i + run] == pixels[i]) {
            ++run;
        }
        if (run >= 2) {
            out.push_back(static_cast<char>(0x80 | (run - 1)));
            putPixel(out, pixels[i], true);
            i += run;
            continue;
        }
        size_t raw = 1;
        while (i + raw < pixels.size() && raw < 128 &&
               (i + raw + 1 >= pixels.size() || pixels[i + raw] != pixels[i + raw + 1])) {
            ++raw;
        }
        out.push_back(static_cast<char>(raw - 1));
        for (size_t k = 0; k < raw; ++k) {
            putPixel(out, pixels[i + k], true);
        }
        i += raw;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr,
                     "usage: make_bench_image OUT WIDTH HEIGHT COLOURS raw24|rle32 [SEED]\n");
        return 2;
    }
    const std::string path = argv[1];
    const auto width = static_cast<uint32_t>(std::atoi(argv[2]));
    const auto height = static_cast<uint32_t>(std::atoi(argv[3]));
    const auto colours = static_cast<uint32_t>(std::atoi(argv[4]));
    const bool rle = std::string(argv[5]) == "rle32";
    std::mt19937 random(argc > 6 ? static_cast<uint32_t>(std::atoi(argv[6])) : 1);

    std::vector<uint32_t> palette;
    std::unordered_set<uint32_t> seen;
    while (palette.size() < colours) {
        const uint32_t rgb = random() & 0xFFFFFF;
        if (rgb != 0 && seen.insert(rgb).second) {
            palette.push_back(rgb);
        }
    }
    const size_t count = size_t{width} * height;
    std::vector<uint32_t> pixels;
    pixels.reserve(count);
    size_t nextUnused = 0;
    while (pixels.size() < count) {
        uint32_t rgb = 0;
        if (nextUnused < palette.size()) {
            rgb = palette[nextUnused++];  // every colour appears at least once
        } else if (random() % 4 != 0) {
            rgb = palette[random() % palette.size()];
        }
        const size_t run = 1 + random() % 16;
        for (size_t k = 0; k < run && pixels.size() < count; ++k) {
            pixels.push_back(rgb);
        }
    }

    std::string out;
    out += std::string{0, 0, static_cast<char>(rle ? 10 : 2)};
    out.append(9, '\0');
    put16(out, width);
    put16(out, height);
    out.push_back(static_cast<char>(rle ? 32 : 24));
    out.push_back(static_cast<char>(rle ? 0x08 : 0x00));
    if (rle) {
        encodeRle(out, pixels);
    } else {
        for (uint32_t rgb : pixels) {
            putPixel(out, rgb, false);
        }
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(out.data(), 1, out.size(), file) != out.size() ||
        std::fclose(file) != 0) {
        std::perror(path.c_str());
        return 1;
    }
    return 0;
}
