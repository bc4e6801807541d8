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
// the same choice everywhere. mu starts at 1/2 and falls by 1/sqrt(2) a stage, down to 1/8,
// each stage going on from the last, until the blurred error is within 97 % of the smooth
// choice's (the margin covers the picture's edges, which a blur outside the search may
// reflect rather than leave dark).
#include "palette/dither_search.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "common/parallel_work.h"

namespace morvidex {

namespace {

constexpr int kRadius = 6;
constexpr int kSide = 2 * kRadius + 1;
// The autocorrelation of a Gaussian of sigma 1 (nine taps) along one axis, in 1024ths.
constexpr std::array<int32_t, kSide> kBlur = {0, 1, 5, 30, 106, 225, 289, 225, 106, 30, 5, 1, 0};
// The weights of the grain tried in turn, the heaviest first: mu from 1/2 down to 1/8, each
// 1/sqrt(2) of the one before.
constexpr size_t kStages = 5;
// The overlap of two 7-pixel windows d apart (7 - |d|), times 1024 x sqrt(mu) / 49.
constexpr std::array<std::array<int32_t, kSide>, kStages> kGrain = {{
    {15, 30, 44, 59, 74, 89, 103, 89, 74, 59, 44, 30, 15},
    {12, 25, 37, 50, 62, 75, 87, 75, 62, 50, 37, 25, 12},
    {10, 21, 31, 42, 52, 63, 73, 63, 52, 42, 31, 21, 10},
    {9, 18, 26, 35, 44, 53, 62, 53, 44, 35, 26, 18, 9},
    {7, 15, 22, 30, 37, 44, 52, 44, 37, 30, 22, 15, 7},
}};
// mu in 2^-20: a pixel's own error squared.
constexpr std::array<int32_t, kStages> kOwn = {524288, 370728, 262144, 185364, 131072};
constexpr int kCandidates = 8;
constexpr int kBlock = 8;  // the blocks a change marks to be weighed again
constexpr int kMaxPasses = 8;
// How much nearer the smooth choice a stage's picture must come, blurred, to end the search.
constexpr double kMargin = 0.97;
constexpr int32_t kHueLimit = 20;
constexpr uint16_t kNone = UINT16_MAX;

using Candidates = std::array<uint16_t, kCandidates>;
using Shown = std::array<int32_t, 3>;

// A 6-bit colour as the VGA shows it: each level v at round(v x 255 / 63) of 8 bits.
Shown shownInEightBits(Rgb6 colour) {
    auto level = [](uint8_t v) { return (int32_t{v} * 255 + 31) / 63; };
    return {level(colour.red), level(colour.green), level(colour.blue)};
}

// The 6-bit colour nearest an 8-bit one, each channel rounded.
Rgb6 cellOf(const uint8_t* rgb) {
    auto level = [](uint8_t c) { return static_cast<uint8_t>((uint32_t{c} * 63 + 127) / 255); };
    return {level(rgb[0]), level(rgb[1]), level(rgb[2])};
}

// The entries nearest a 6-bit colour, nearest first (a tie to the lower).
Candidates nearestTo(Rgb6 cell, std::span<const Shown> shown) {
    const Shown centre = shownInEightBits(cell);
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

// The state of one search. The picture is cut into stripes of 16 rows, walked in passes of
// two halves: the even stripes, then the odd ones. A change reaches 6 rows up and down, into
// the stripes beside it but never into another of its half, so the stripes of a half can be
// walked at once on any threads and the result is the same as walked one by one.
class Search {
  public:
    Search(uint32_t width, uint32_t height, std::span<const uint8_t> rgb,
           std::span<const uint8_t> opaque, std::span<const Rgb6> entries,
           std::span<uint16_t> chosen)
        : width_(width),
          height_(height),
          rgb_(rgb),
          opaque_(opaque),
          shown_(entries.size()),
          chosen_(chosen),
          stripes_((height + kStripe - 1) / kStripe),
          evenStripes_((stripes_ + 1) / 2),
          blocksAcross_((width + kBlock - 1) / kBlock) {
        for (size_t i = 0; i < entries.size(); ++i) {
            shown_[i] = shownInEightBits(entries[i]);
        }
    }

    // Each pixel's candidates, and room for the rest; throws bad_alloc.
    bool prepare(unsigned threads) {
        const size_t count = size_t{width_} * height_;
        error_.assign(count * 3, 0);
        field_.assign(count * 3, 0);
        candidateOf_.assign(count, 0);
        touched_.assign(blocksAcross_ * ((size_t{height_} + kBlock - 1) / kBlock), 0);
        rowEnergy_.assign(height_, 0);
        blurred_.assign(count * 3, 0);
        grained_.assign(count * 3, 0);
        // The cells met, numbered as met; then their candidates, each cell on its own.
        std::vector<int32_t> slots(size_t{1} << 18, -1);
        std::vector<Rgb6> cells;
        for (size_t i = 0; i < count; ++i) {
            if (opaque_[i] != 0) {
                const Rgb6 cell = cellOf(&rgb_[i * 3]);
                int32_t& slot = slots[codeOf(cell)];
                if (slot < 0) {
                    slot = static_cast<int32_t>(cells.size());
                    cells.push_back(cell);
                }
                candidateOf_[i] = static_cast<uint32_t>(slot);
            }
        }
        pool_.resize(cells.size());
        return runOnThreads(threads, [&](unsigned part) {
            const size_t end = cells.size() * (part + 1) / threads;
            for (size_t k = cells.size() * part / threads; k < end; ++k) {
                pool_[k] = nearestTo(cells[k], shown_);
            }
        });
    }

    // The errors of `choice` and the field F of the grain of `stage` for them, on `threads`
    // threads; the squared error of the picture blurred (in 2^-20), or none when a thread
    // ran out of memory.
    std::optional<double> measure(std::span<const uint16_t> choice, size_t stage,
                                  unsigned threads) {
        const std::array<int32_t, kSide>& grainTaps = kGrain[stage];
        own_ = kOwn[stage];
        for (size_t dy = 0; dy < kSide; ++dy) {
            for (size_t dx = 0; dx < kSide; ++dx) {
                kernel_[dy * kSide + dx] = kBlur[dy] * kBlur[dx] - grainTaps[dy] * grainTaps[dx];
            }
        }
        centre_ = int64_t{kernel_[kRadius * kSide + kRadius]} + own_;
        // Both parts of K are separable: the rows first, then the columns of what they give.
        std::vector<int32_t>& blurred = blurred_;
        std::vector<int32_t>& grained = grained_;
        const auto w = static_cast<int>(width_);
        const auto h = static_cast<int>(height_);
        auto rowsOf = [&](unsigned part, auto work) {
            const auto first = static_cast<int>(int64_t{h} * part / threads);
            const auto end = static_cast<int>(int64_t{h} * (part + 1) / threads);
            for (int y = first; y < end; ++y) {
                work(y);
            }
        };
        // A row at a time, a tap at a time over the whole row (the channels side by side), so
        // that each step is one run of multiply-adds.
        const size_t rowLength = size_t{width_} * 3;
        const bool across = runOnThreads(threads, [&](unsigned part) {
            rowsOf(part, [&](int y) {
                const size_t start = size_t(y) * rowLength;
                for (size_t at = size_t(y) * width_; at < size_t(y + 1) * width_; ++at) {
                    for (size_t c = 0; opaque_[at] != 0 && c < 3; ++c) {
                        error_[at * 3 + c] =
                            static_cast<int16_t>(shown_[choice[at]][c] - rgb_[at * 3 + c]);
                    }
                }
                const int16_t* e = &error_[start];
                int32_t* blur = &blurred[start];
                int32_t* grain = &grained[start];
                std::fill(blur, blur + rowLength, 0);
                std::fill(grain, grain + rowLength, 0);
                for (int dx = -kRadius; dx <= kRadius; ++dx) {
                    const int32_t blurTap = kBlur[size_t(dx + kRadius)];
                    const int32_t grainTap = grainTaps[size_t(dx + kRadius)];
                    // Pixels x with x + dx inside the row.
                    const size_t first = size_t(std::max(0, -dx)) * 3;
                    const size_t end = size_t(std::max(0, std::min(w, w - dx))) * 3;
                    const int16_t* from = e + dx * 3;
                    for (size_t j = first; j < end; ++j) {
                        blur[j] += blurTap * from[j];
                        grain[j] += grainTap * from[j];
                    }
                }
            });
        });
        const bool down =
            across && runOnThreads(threads, [&](unsigned part) {
                std::vector<int32_t> blur(rowLength);
                std::vector<int32_t> grain(rowLength);
                rowsOf(part, [&](int y) {
                    std::fill(blur.begin(), blur.end(), 0);
                    std::fill(grain.begin(), grain.end(), 0);
                    for (int dy = std::max(-kRadius, -y); dy <= std::min(kRadius, h - 1 - y);
                         ++dy) {
                        const int32_t blurTap = kBlur[size_t(dy + kRadius)];
                        const int32_t grainTap = grainTaps[size_t(dy + kRadius)];
                        const int32_t* blurFrom = &blurred[size_t(y + dy) * rowLength];
                        const int32_t* grainFrom = &grained[size_t(y + dy) * rowLength];
                        for (size_t j = 0; j < rowLength; ++j) {
                            blur[j] += blurTap * blurFrom[j];
                            grain[j] += grainTap * grainFrom[j];
                        }
                    }
                    const size_t start = size_t(y) * rowLength;
                    int64_t energy = 0;
                    for (size_t j = 0; j < rowLength; ++j) {
                        const int32_t e = error_[start + j];
                        field_[start + j] = blur[j] - grain[j] + own_ * e;
                        energy += int64_t{e} * blur[j];
                    }
                    rowEnergy_[size_t(y)] = energy;
                });
            });
        if (!down) {
            return std::nullopt;
        }
        double energy = 0;
        for (const int64_t row : rowEnergy_) {
            energy += static_cast<double>(row);
        }
        return energy;
    }

    // Walks the passes on `threads` threads; false when a thread ran out of memory.
    bool run(unsigned threads) {
        const uint32_t tickets = uint32_t{kMaxPasses} * stripes_;
        next_ = 0;
        done_ = 0;
        for (std::atomic<uint64_t>& changes : changes_) {
            changes = 0;
        }
        std::fill(touched_.begin(), touched_.end(), uint8_t{0});
        return runOnThreads(std::min(threads, evenStripes_), [&](unsigned) {
            for (uint32_t ticket = next_.fetch_add(1); ticket < tickets;
                 ticket = next_.fetch_add(1)) {
                const uint32_t pass = ticket / stripes_;
                const uint32_t place = ticket % stripes_;
                const bool odd = place >= evenStripes_;
                // Every stripe of the half before this one has been walked.
                const uint32_t halfStart = pass * stripes_ + (odd ? evenStripes_ : 0);
                awaitUntil(done_, [halfStart](uint32_t seen) { return seen >= halfStart; });
                if (pass == 0 || changes_[pass - 1].load(std::memory_order_relaxed) != 0) {
                    const uint32_t stripe = odd ? (place - evenStripes_) * 2 + 1 : place * 2;
                    changes_[pass].fetch_add(walk(stripe, pass), std::memory_order_relaxed);
                }
                done_.fetch_add(1, std::memory_order_acq_rel);
                done_.notify_all();
            }
        });
    }

  private:
    // Weighs every pixel of a stripe that a change may have moved; the changes made.
    uint64_t walk(uint32_t stripe, uint32_t pass) {
        uint64_t changes = 0;
        const auto w = static_cast<int>(width_);
        const auto h = static_cast<int>(height_);
        const int top = static_cast<int>(stripe * kStripe);
        const int bottom = std::min(h, top + kStripe);
        for (int y = top; y < bottom; ++y) {
            const uint8_t* touchedRow = &touched_[size_t(y / kBlock) * blocksAcross_];
            for (int x = 0; x < w; ++x) {
                const size_t i = size_t(y) * width_ + size_t(x);
                // A pixel whose blocks saw no change since it was last weighed would weigh
                // the same: a block is weighed again in the pass of a change and the next.
                if (opaque_[i] == 0 || (pass != 0 && touchedRow[x / kBlock] < pass)) {
                    continue;
                }
                if (weigh(x, y, i)) {
                    ++changes;
                    for (int by = std::max(0, y - kRadius) / kBlock;
                         by <= std::min(h - 1, y + kRadius) / kBlock; ++by) {
                        for (int bx = std::max(0, x - kRadius) / kBlock;
                             bx <= std::min(w - 1, x + kRadius) / kBlock; ++bx) {
                            touched_[size_t(by) * blocksAcross_ + size_t(bx)] =
                                static_cast<uint8_t>(pass + 1);
                        }
                    }
                }
            }
        }
        return changes;
    }

    // Gives pixel i at (x, y) the candidate that lowers J most, if any does; whether one did.
    bool weigh(int x, int y, size_t i) {
        const uint8_t* source = &rgb_[i * 3];
        const int32_t redLessGreen = source[0] - source[1];
        const int32_t greenLessBlue = source[1] - source[2];
        const uint16_t current = chosen_[i];
        const Shown& now = shown_[current];
        const int32_t* f = &field_[i * 3];
        uint16_t best = current;
        int64_t bestChange = 0;
        for (const uint16_t candidate : pool_[candidateOf_[i]]) {
            if (candidate == kNone || candidate == current) {
                continue;
            }
            const Shown& colour = shown_[candidate];
            if (std::abs(colour[0] - colour[1] - redLessGreen) > kHueLimit ||
                std::abs(colour[1] - colour[2] - greenLessBlue) > kHueLimit) {
                continue;
            }
            int64_t change = 0;
            for (size_t c = 0; c < 3; ++c) {
                const int64_t d = colour[c] - now[c];
                change += 2 * d * f[c] + centre_ * d * d;
            }
            if (change < bestChange) {
                bestChange = change;
                best = candidate;
            }
        }
        if (best == current) {
            return false;
        }
        int32_t d[3];
        for (size_t c = 0; c < 3; ++c) {
            d[c] = shown_[best][c] - now[c];
            error_[i * 3 + c] = static_cast<int16_t>(error_[i * 3 + c] + d[c]);
        }
        chosen_[i] = best;
        const auto w = static_cast<int>(width_);
        const auto h = static_cast<int>(height_);
        const int firstX = std::max(-kRadius, -x);
        const int lastX = std::min(kRadius, w - 1 - x);
        for (int dy = std::max(-kRadius, -y); dy <= std::min(kRadius, h - 1 - y); ++dy) {
            const int32_t* weights = &kernel_[size_t((dy + kRadius) * kSide + kRadius)];
            int32_t* row = &field_[(size_t(y + dy) * width_ + size_t(x)) * 3];
            for (int dx = firstX; dx <= lastX; ++dx) {
                const int32_t weight = weights[dx];
                for (int c = 0; c < 3; ++c) {
                    row[dx * 3 + c] += weight * d[c];
                }
            }
        }
        for (size_t c = 0; c < 3; ++c) {
            field_[i * 3 + c] += own_ * d[c];
        }
        return true;
    }

    static constexpr int kStripe = 16;  // a multiple of kBlock, and more than 2 x kRadius
    const uint32_t width_;
    const uint32_t height_;
    const std::span<const uint8_t> rgb_;
    const std::span<const uint8_t> opaque_;
    std::vector<Shown> shown_;  // each entry as the VGA shows it
    const std::span<uint16_t> chosen_;
    const uint32_t stripes_;
    const uint32_t evenStripes_;
    const size_t blocksAcross_;
    std::array<int32_t, kSide * kSide> kernel_{};  // K of the stage, without mu at the centre
    int64_t centre_ = 0;                           // K(0), mu with it
    int32_t own_ = 0;                              // mu
    std::vector<int64_t> rowEnergy_;               // each row's part of the blurred error
    std::vector<int32_t> blurred_;                 // the errors blurred along the rows
    std::vector<int32_t> grained_;                 // and summed over the windows along them
    std::vector<int16_t> error_;         // the entry's colour less the pixel's, by channel
    std::vector<int32_t> field_;         // F
    std::vector<Candidates> pool_;       // the candidates of each cell met
    std::vector<uint32_t> candidateOf_;  // each pixel's, in the pool
    std::vector<uint8_t> touched_;       // the last pass (+ 1) a change reached each block
    std::atomic<uint32_t> next_{0};      // the next stripe of a pass to take
    std::atomic<uint32_t> done_{0};      // how many have been walked (or passed over)
    std::array<std::atomic<uint64_t>, kMaxPasses> changes_{};
};

}  // namespace

bool searchEntries(uint32_t width, uint32_t height, std::span<const uint8_t> rgb,
                   std::span<const uint8_t> opaque, std::span<const Rgb6> entries,
                   std::span<const uint16_t> smooth, std::span<uint16_t> chosen, unsigned threads) {
    try {
        auto search = std::make_unique<Search>(width, height, rgb, opaque, entries, chosen);
        const unsigned workers = std::max(1u, threads);
        if (!search->prepare(workers)) {
            return false;
        }
        const std::optional<double> target = search->measure(smooth, 0, workers);
        if (!target) {
            return false;
        }
        // The heaviest grain first; each lighter one goes on from where the last stopped,
        // until the picture blurred is as near the source as the smooth choice's.
        for (size_t stage = 0; stage < kStages; ++stage) {
            const std::optional<double> blurred = search->measure(chosen, stage, workers);
            if (!blurred) {
                return false;
            }
            if (*blurred <= *target * kMargin) {
                break;
            }
            if (!search->run(workers)) {
                return false;
            }
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace morvidex
