// Dithering by search over the pixels' nearest entries.
//
// The error e of a pixel is its entry's colour less its own, a channel at a time. What the
// search lowers is
//
//   J = sum over pixels of (G * e)^2  +  mu x sum over 7 x 7 windows of the variance of e
//
// where G is a Gaussian of sigma 1 (the picture seen from a step back) and the variance is
// the grain a window shows. Changing one pixel's error by d changes J by
// 2 d F(p) + K(0) d^2, where F = K * e and K is the autocorrelation of G less mu/49^2 times
// the overlap of two windows, plus mu at the centre. F is kept for every pixel, so a
// candidate costs a few multiplications, and a change adds K d into the 13 x 13 pixels
// around it. Everything is in whole numbers (the kernel in 2^-20), so the same input gives
// the same choice everywhere.
#include "palette/dither_search.h"

#include <algorithm>
#include <new>
#include <vector>

namespace morvidex {

namespace {

constexpr int kRadius = 6;
constexpr int kSide = 2 * kRadius + 1;
// The autocorrelation of a Gaussian of sigma 1 (nine taps) along one axis, in 1024ths.
constexpr std::array<int32_t, kSide> kBlur = {0, 1, 5, 30, 106, 225, 289, 225, 106, 30, 5, 1, 0};
// The overlap of two 7-pixel windows d apart (7 - |d|), times 1024 x sqrt(mu) / 49, mu = 1/8.
constexpr std::array<int32_t, kSide> kGrain = {7, 15, 22, 30, 37, 44, 52, 44, 37, 30, 22, 15, 7};
// mu in 2^-20: a pixel's own error squared.
constexpr int32_t kOwn = (1 << 20) / 8;
constexpr int kCandidates = 8;
constexpr int kBlock = 8;
constexpr int kMaxPasses = 8;
constexpr int32_t kHueLimit = 20;
constexpr uint16_t kNone = UINT16_MAX;

using Candidates = std::array<uint16_t, kCandidates>;

// The entries nearest the middle of a 6-bit cell, nearest first (a tie to the lower).
Candidates nearestTo(uint32_t cell, std::span<const std::array<int32_t, 3>> shown) {
    const std::array<int32_t, 3> centre = {
        static_cast<int32_t>(((cell >> 12) * 255 + 31) / 63),
        static_cast<int32_t>((((cell >> 6) & 63) * 255 + 31) / 63),
        static_cast<int32_t>(((cell & 63) * 255 + 31) / 63)};
    Candidates best;
    best.fill(kNone);
    std::array<int32_t, kCandidates> distance;
    distance.fill(INT32_MAX);
    for (size_t entry = 0; entry < shown.size(); ++entry) {
        int32_t d = 0;
        for (size_t c = 0; c < 3; ++c) {
            const int32_t step = shown[entry][c] - centre[c];
            d += step * step;
        }
        if (d >= distance[kCandidates - 1]) {
            continue;
        }
        size_t at = kCandidates - 1;
        while (at > 0 && distance[at - 1] > d) {
            distance[at] = distance[at - 1];
            best[at] = best[at - 1];
            --at;
        }
        distance[at] = d;
        best[at] = static_cast<uint16_t>(entry);
    }
    return best;
}

uint32_t cellOf(const uint8_t* rgb) {
    auto level = [](uint8_t c) { return (uint32_t{c} * 63 + 127) / 255; };
    return (level(rgb[0]) << 12) | (level(rgb[1]) << 6) | level(rgb[2]);
}

// F = K * e without K's centre term mu, for every pixel: both parts of K are separable.
void convolve(uint32_t width, uint32_t height, const std::vector<int16_t>& error,
              std::vector<int32_t>& field, std::vector<int32_t>& rows) {
    const auto w = static_cast<int>(width);
    const auto h = static_cast<int>(height);
    for (int pass = 0; pass < 2; ++pass) {
        const std::array<int32_t, kSide>& taps = pass == 0 ? kBlur : kGrain;
        const int32_t sign = pass == 0 ? 1 : -1;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                int32_t sum[3] = {0, 0, 0};
                for (int dx = std::max(-kRadius, -x); dx <= std::min(kRadius, w - 1 - x); ++dx) {
                    const int16_t* e = &error[(size_t(y) * width + size_t(x + dx)) * 3];
                    for (int c = 0; c < 3; ++c) {
                        sum[c] += taps[size_t(dx + kRadius)] * e[c];
                    }
                }
                std::copy(sum, sum + 3, &rows[(size_t(y) * width + size_t(x)) * 3]);
            }
        }
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                int32_t sum[3] = {0, 0, 0};
                for (int dy = std::max(-kRadius, -y); dy <= std::min(kRadius, h - 1 - y); ++dy) {
                    const int32_t* r = &rows[(size_t(y + dy) * width + size_t(x)) * 3];
                    for (int c = 0; c < 3; ++c) {
                        sum[c] += taps[size_t(dy + kRadius)] * r[c];
                    }
                }
                int32_t* f = &field[(size_t(y) * width + size_t(x)) * 3];
                for (int c = 0; c < 3; ++c) {
                    f[c] += sign * sum[c];
                }
            }
        }
    }
}

}  // namespace

bool searchEntries(uint32_t width, uint32_t height, std::span<const uint8_t> rgb,
                   std::span<const uint8_t> opaque, std::span<const std::array<int32_t, 3>> shown,
                   std::span<uint16_t> chosen) {
    const size_t count = size_t{width} * height;
    std::array<int32_t, kSide * kSide> kernel;
    for (int dy = 0; dy < kSide; ++dy) {
        for (int dx = 0; dx < kSide; ++dx) {
            kernel[size_t(dy * kSide + dx)] =
                kBlur[size_t(dy)] * kBlur[size_t(dx)] - kGrain[size_t(dy)] * kGrain[size_t(dx)];
        }
    }
    const int64_t centre = int64_t{kernel[kRadius * kSide + kRadius]} + kOwn;

    std::vector<int16_t> error;
    std::vector<int32_t> field;
    std::vector<int32_t> cellSlots;
    std::vector<Candidates> pool;
    try {
        error.assign(count * 3, 0);
        field.assign(count * 3, 0);
        std::vector<int32_t> rows(count * 3);
        for (size_t i = 0; i < count; ++i) {
            if (opaque[i] != 0) {
                for (size_t c = 0; c < 3; ++c) {
                    error[i * 3 + c] = static_cast<int16_t>(shown[chosen[i]][c] - rgb[i * 3 + c]);
                }
            }
        }
        convolve(width, height, error, field, rows);
        for (size_t i = 0; i < count * 3; ++i) {
            field[i] += kOwn * error[i];
        }
        cellSlots.assign(size_t{1} << 18, -1);
    } catch (const std::bad_alloc&) {
        return false;
    }

    // Blocks of 8 x 8 pixels near a change, this pass and the next: a pixel whose blocks saw
    // no change since it was last weighed would weigh the same, and is passed over.
    const size_t blocksAcross = (size_t{width} + kBlock - 1) / kBlock;
    std::vector<uint8_t> dirty;
    std::vector<uint8_t> dirtyNext;
    try {
        dirty.assign(blocksAcross * ((size_t{height} + kBlock - 1) / kBlock), 1);
        dirtyNext.assign(dirty.size(), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const auto w = static_cast<int>(width);
    const auto h = static_cast<int>(height);
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        size_t changes = 0;
        for (int y = 0; y < h; ++y) {
            const uint8_t* dirtyRow = &dirty[size_t(y / kBlock) * blocksAcross];
            for (int x = 0; x < w; ++x) {
                const size_t i = size_t(y) * width + size_t(x);
                if (opaque[i] == 0 || dirtyRow[x / kBlock] == 0) {
                    continue;
                }
                const uint8_t* source = &rgb[i * 3];
                const uint32_t cell = cellOf(source);
                if (cellSlots[cell] < 0) {
                    try {
                        pool.push_back(nearestTo(cell, shown));
                    } catch (const std::bad_alloc&) {
                        return false;
                    }
                    cellSlots[cell] = static_cast<int32_t>(pool.size() - 1);
                }
                const Candidates& candidates = pool[size_t(cellSlots[cell])];
                const int32_t redLessGreen = source[0] - source[1];
                const int32_t greenLessBlue = source[1] - source[2];
                const uint16_t current = chosen[i];
                const int32_t* f = &field[i * 3];
                uint16_t best = current;
                int64_t bestChange = 0;
                for (const uint16_t candidate : candidates) {
                    if (candidate == kNone || candidate == current) {
                        continue;
                    }
                    const std::array<int32_t, 3>& colour = shown[candidate];
                    if (std::abs(colour[0] - colour[1] - redLessGreen) > kHueLimit ||
                        std::abs(colour[1] - colour[2] - greenLessBlue) > kHueLimit) {
                        continue;
                    }
                    int64_t change = 0;
                    for (size_t c = 0; c < 3; ++c) {
                        const int64_t d = colour[c] - shown[current][c];
                        change += 2 * d * f[c] + centre * d * d;
                    }
                    if (change < bestChange) {
                        bestChange = change;
                        best = candidate;
                    }
                }
                if (best == current) {
                    continue;
                }
                ++changes;
                int32_t d[3];
                for (size_t c = 0; c < 3; ++c) {
                    d[c] = shown[best][c] - shown[current][c];
                    error[i * 3 + c] = static_cast<int16_t>(error[i * 3 + c] + d[c]);
                }
                chosen[i] = best;
                const int firstX = std::max(-kRadius, -x);
                const int lastX = std::min(kRadius, w - 1 - x);
                for (int dy = std::max(-kRadius, -y); dy <= std::min(kRadius, h - 1 - y); ++dy) {
                    const int32_t* weights = &kernel[size_t((dy + kRadius) * kSide + kRadius)];
                    int32_t* row = &field[(size_t(y + dy) * width + size_t(x)) * 3];
                    for (int dx = firstX; dx <= lastX; ++dx) {
                        const int32_t weight = weights[dx];
                        for (int c = 0; c < 3; ++c) {
                            row[dx * 3 + c] += weight * d[c];
                        }
                    }
                }
                for (size_t c = 0; c < 3; ++c) {
                    field[i * 3 + c] += kOwn * d[c];
                }
                for (int by = std::max(0, y - kRadius) / kBlock;
                     by <= std::min(h - 1, y + kRadius) / kBlock; ++by) {
                    for (int bx = std::max(0, x - kRadius) / kBlock;
                         bx <= std::min(w - 1, x + kRadius) / kBlock; ++bx) {
                        dirty[size_t(by) * blocksAcross + size_t(bx)] = 1;
                        dirtyNext[size_t(by) * blocksAcross + size_t(bx)] = 1;
                    }
                }
            }
        }
        std::swap(dirty, dirtyNext);
        std::fill(dirtyNext.begin(), dirtyNext.end(), uint8_t{0});
        if (changes == 0) {
            break;
        }
    }
    return true;
}

}  // namespace morvidex
