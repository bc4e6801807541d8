// A variance-minimising cut of the 6-bit cube, refined by k-means passes in the units the VGA
// shows.
#include "palette/colour_reduction.h"

#include <algorithm>
#include <array>
#include <new>
#include <numeric>

#include "palette/nearest_entry.h"

namespace morvidex {

namespace {

constexpr int kSide = 65;  // 64 levels and the empty border
constexpr size_t kCells = size_t{kSide} * kSide * kSide;
constexpr int kPasses = 6;  // k-means passes at most; most pictures settle within them

constexpr size_t cellAt(int r, int g, int b) {
    return (static_cast<size_t>(r) * kSide + static_cast<size_t>(g)) * kSide +
           static_cast<size_t>(b);
}

// A box of cells: r0 < r <= r1, and so on.
struct Box {
    int r0 = 0, r1 = 0, g0 = 0, g1 = 0, b0 = 0, b1 = 0;
};

enum Axis { kRed, kGreen, kBlue };

// The moments of the cube, cumulative: each entry the sum over the cells at or below it.
class Moments {
  public:
    explicit Moments(const std::vector<int64_t>& cumulative) : m_(cumulative) {}

    int64_t volume(const Box& b) const {
        return at(b.r1, b.g1, b.b1) - at(b.r1, b.g1, b.b0) - at(b.r1, b.g0, b.b1) +
               at(b.r1, b.g0, b.b0) - at(b.r0, b.g1, b.b1) + at(b.r0, b.g1, b.b0) +
               at(b.r0, b.g0, b.b1) - at(b.r0, b.g0, b.b0);
    }

    // The part of volume(b) that does not depend on the cut's place along the axis.
    int64_t bottom(const Box& b, Axis axis) const {
        switch (axis) {
            case kRed:
                return -at(b.r0, b.g1, b.b1) + at(b.r0, b.g1, b.b0) + at(b.r0, b.g0, b.b1) -
                       at(b.r0, b.g0, b.b0);
            case kGreen:
                return -at(b.r1, b.g0, b.b1) + at(b.r1, b.g0, b.b0) + at(b.r0, b.g0, b.b1) -
                       at(b.r0, b.g0, b.b0);
            case kBlue:
                break;
        }
        return -at(b.r1, b.g1, b.b0) + at(b.r1, b.g0, b.b0) + at(b.r0, b.g1, b.b0) -
               at(b.r0, b.g0, b.b0);
    }

    // The rest, for a cut at `place`: bottom + top is the volume of the box's lower part.
    int64_t top(const Box& b, Axis axis, int place) const {
        switch (axis) {
            case kRed:
                return at(place, b.g1, b.b1) - at(place, b.g1, b.b0) - at(place, b.g0, b.b1) +
                       at(place, b.g0, b.b0);
            case kGreen:
                return at(b.r1, place, b.b1) - at(b.r1, place, b.b0) - at(b.r0, place, b.b1) +
                       at(b.r0, place, b.b0);
            case kBlue:
                break;
        }
        return at(b.r1, b.g1, place) - at(b.r1, b.g0, place) - at(b.r0, b.g1, place) +
               at(b.r0, b.g0, place);
    }

  private:
    int64_t at(int r, int g, int b) const { return m_[cellAt(r, g, b)]; }
    const std::vector<int64_t>& m_;
};

// Turns each cell into the sum of the cells at or below it on every axis.
void accumulate(std::vector<int64_t>& m) {
    for (int r = 1; r < kSide; ++r) {
        std::array<int64_t, kSide> area{};
        for (int g = 1; g < kSide; ++g) {
            int64_t line = 0;
            for (int b = 1; b < kSide; ++b) {
                line += m[cellAt(r, g, b)];
                area[static_cast<size_t>(b)] += line;
                m[cellAt(r, g, b)] = m[cellAt(r - 1, g, b)] + area[static_cast<size_t>(b)];
            }
        }
    }
}

// The sums of a set of pixels: count and the three channels.
struct Sums {
    int64_t w = 0, r = 0, g = 0, b = 0;

    double spread() const {
        return w == 0 ? 0.0
                      : (static_cast<double>(r) * static_cast<double>(r) +
                         static_cast<double>(g) * static_cast<double>(g) +
                         static_cast<double>(b) * static_cast<double>(b)) /
                            static_cast<double>(w);
    }
};

class Cutter {
  public:
    Cutter(const std::vector<int64_t>& w, const std::vector<int64_t>& r,
           const std::vector<int64_t>& g, const std::vector<int64_t>& b,
           const std::vector<int64_t>& squares)
        : w_(w), r_(r), g_(g), b_(b), squares_(squares) {}

    Sums sumsOf(const Box& box) const {
        return {w_.volume(box), r_.volume(box), g_.volume(box), b_.volume(box)};
    }

    // The sum of squared distances of the box's pixels from their mean.
    double variance(const Box& box) const {
        return static_cast<double>(squares_.volume(box)) - sumsOf(box).spread();
    }

    // Splits `box` where the two parts' variance falls most, keeping the lower part in `box`
    // and giving the upper one; false when the box cannot be split.
    bool cut(Box& box, Box& upper) const {
        const Sums whole = sumsOf(box);
        int places[3];
        double gains[3];
        const int firsts[3] = {box.r0, box.g0, box.b0};
        const int lasts[3] = {box.r1, box.g1, box.b1};
        for (int axis = kRed; axis <= kBlue; ++axis) {
            gains[axis] = best(box, static_cast<Axis>(axis), firsts[axis] + 1, lasts[axis], whole,
                               places[axis]);
        }
        Axis axis = kBlue;
        if (gains[kRed] >= gains[kGreen] && gains[kRed] >= gains[kBlue]) {
            axis = kRed;
        } else if (gains[kGreen] >= gains[kRed] && gains[kGreen] >= gains[kBlue]) {
            axis = kGreen;
        }
        if (places[axis] < 0) {
            return false;
        }
        upper = box;
        switch (axis) {
            case kRed:
                upper.r0 = box.r1 = places[axis];
                break;
            case kGreen:
                upper.g0 = box.g1 = places[axis];
                break;
            case kBlue:
                upper.b0 = box.b1 = places[axis];
                break;
        }
        return true;
    }

  private:
    // The cut along the axis that leaves the parts' means farthest apart (which is the cut
    // that lowers the variance most); its place, or -1 where no cut leaves both parts pixels.
    double best(const Box& box, Axis axis, int first, int last, const Sums& whole,
                int& place) const {
        const Sums base{w_.bottom(box, axis), r_.bottom(box, axis), g_.bottom(box, axis),
                        b_.bottom(box, axis)};
        double most = 0.0;
        place = -1;
        for (int i = first; i < last; ++i) {
            const Sums lower{base.w + w_.top(box, axis, i), base.r + r_.top(box, axis, i),
                             base.g + g_.top(box, axis, i), base.b + b_.top(box, axis, i)};
            const Sums upper{whole.w - lower.w, whole.r - lower.r, whole.g - lower.g,
                             whole.b - lower.b};
            if (lower.w == 0 || upper.w == 0) {
                continue;
            }
            const double gain = lower.spread() + upper.spread();
            if (gain > most) {
                most = gain;
                place = i;
            }
        }
        return most;
    }

    Moments w_, r_, g_, b_, squares_;
};

// The level nearest the mean of `sum` over `count` pixels as the VGA shows it:
// round(mean x 63 / 255).
uint8_t levelOf(int64_t sum, int64_t count) {
    const int64_t level = (2 * 63 * sum + 255 * count) / (2 * 255 * count);
    return static_cast<uint8_t>(std::clamp<int64_t>(level, 0, 63));
}

// A cell with pixels, as k-means sees it.
struct Cell {
    Sums sums;
    ScaledColour mean;  // in the units of NearestEntry
};

ScaledColour meanOf(const Sums& s) {
    auto scaled = [&s](int64_t sum) {
        return static_cast<int32_t>((2 * 63 * sum + s.w) / (2 * s.w));
    };
    return {scaled(s.r), scaled(s.g), scaled(s.b)};
}

Rgb6 colourOf(const Sums& s) {
    return {levelOf(s.r, s.w), levelOf(s.g, s.w), levelOf(s.b, s.w)};
}

// The first choice: `count` boxes cut from the cube, each box's colour its pixels' mean.
std::vector<Rgb6> cutCube(const std::vector<int64_t>& w, const std::vector<int64_t>& r,
                          const std::vector<int64_t>& g, const std::vector<int64_t>& b,
                          const std::vector<int64_t>& squares, size_t count) {
    const Cutter cutter(w, r, g, b, squares);
    std::vector<Box> boxes(1, Box{0, kSide - 1, 0, kSide - 1, 0, kSide - 1});
    std::vector<double> variances(1, 0.0);
    size_t next = 0;
    while (boxes.size() < count) {
        Box upper;
        if (cutter.cut(boxes[next], upper)) {
            boxes.push_back(upper);
            variances.push_back(0.0);
            for (size_t i : {next, boxes.size() - 1}) {
                const Box& box = boxes[i];
                const bool single =
                    box.r1 - box.r0 == 1 && box.g1 - box.g0 == 1 && box.b1 - box.b0 == 1;
                variances[i] = single ? 0.0 : cutter.variance(box);
            }
        } else {
            variances[next] = 0.0;
        }
        next = static_cast<size_t>(std::max_element(variances.begin(), variances.end()) -
                                   variances.begin());
        if (variances[next] <= 0.0) {
            break;
        }
    }
    std::vector<Rgb6> colours;
    for (const Box& box : boxes) {
        const Sums sums = cutter.sumsOf(box);
        if (sums.w > 0) {
            colours.push_back(colourOf(sums));
        }
    }
    return colours;
}

// The k-means passes: each cell goes to the entry it shows nearest, then each free entry moves
// to the level nearest its cells' mean. An entry left without cells, or alike another, moves
// to the cell that is worst served. The fixed entries come first in `entries` and stay.
void refine(const std::vector<Cell>& cells, std::vector<Rgb6>& entries, size_t fixedCount) {
    std::vector<uint16_t> nearest(cells.size());
    std::vector<uint64_t> errors(cells.size());
    for (int pass = 0; pass < kPasses; ++pass) {
        const NearestEntry search(entries);
        std::vector<Sums> sums(entries.size());
        for (size_t i = 0; i < cells.size(); ++i) {
            const auto [entry, distance] = search.find(cells[i].mean);
            nearest[i] = entry;
            errors[i] = static_cast<uint64_t>(cells[i].sums.w) * distance;
            Sums& s = sums[entry];
            s.w += cells[i].sums.w;
            s.r += cells[i].sums.r;
            s.g += cells[i].sums.g;
            s.b += cells[i].sums.b;
        }
        std::vector<Rgb6> moved(entries.begin(),
                                entries.begin() + static_cast<ptrdiff_t>(fixedCount));
        std::vector<bool> taken(size_t{1} << 18, false);
        for (const Rgb6& colour : moved) {
            taken[codeOf(colour)] = true;
        }
        size_t lost = 0;
        for (size_t k = fixedCount; k < entries.size(); ++k) {
            if (sums[k].w == 0) {
                ++lost;
                continue;
            }
            const Rgb6 colour = colourOf(sums[k]);
            if (taken[codeOf(colour)]) {
                ++lost;
                continue;
            }
            taken[codeOf(colour)] = true;
            moved.push_back(colour);
        }
        // The worst served cells take the entries lost, one cell an entry.
        if (lost > 0) {
            std::vector<uint32_t> order(cells.size());
            std::iota(order.begin(), order.end(), 0u);
            std::stable_sort(order.begin(), order.end(),
                             [&errors](uint32_t a, uint32_t b) { return errors[a] > errors[b]; });
            for (uint32_t i : order) {
                if (lost == 0 || errors[i] == 0) {
                    break;
                }
                const Rgb6 colour = colourOf(cells[i].sums);
                if (!taken[codeOf(colour)]) {
                    taken[codeOf(colour)] = true;
                    moved.push_back(colour);
                    --lost;
                }
            }
        }
        const bool settled = moved == entries;
        entries = std::move(moved);
        if (settled) {
            break;
        }
    }
}

}  // namespace

ColourHistogram::ColourHistogram() {
    try {
        weight_.assign(kCells, 0);
        red_.assign(kCells, 0);
        green_.assign(kCells, 0);
        blue_.assign(kCells, 0);
        squares_.assign(kCells, 0);
    } catch (const std::bad_alloc&) {
        weight_.clear();
    }
}

void ColourHistogram::add(const Picture& picture, std::optional<ColourKey> transparentKey) {
    const uint8_t* flags = picture.transparent.get();
    const uint64_t count = picture.pixelCount();
    const uint8_t* p = picture.pixels.data();
    for (uint64_t i = 0; i < count; ++i, p += 3) {
        if ((flags != nullptr && flags[i] != 0) || keyOf(p) == transparentKey) {
            continue;
        }
        const uint8_t b = p[0], g = p[1], r = p[2];
        const size_t cell = cellAt(1 + dacLevelOf(r), 1 + dacLevelOf(g), 1 + dacLevelOf(b));
        weight_[cell] += 1;
        red_[cell] += r;
        green_[cell] += g;
        blue_[cell] += b;
        squares_[cell] += int64_t{r} * r + int64_t{g} * g + int64_t{b} * b;
    }
}

std::vector<Rgb6> reduceColours(ColourHistogram histogram, size_t count,
                                std::span<const Rgb6> fixed) {
    if (!histogram.cells() || count == 0) {
        return {};
    }
    try {
        std::vector<Cell> cells;
        for (size_t i = 0; i < kCells; ++i) {
            if (histogram.weight_[i] != 0) {
                const Sums sums{histogram.weight_[i], histogram.red_[i], histogram.green_[i],
                                histogram.blue_[i]};
                cells.push_back({sums, meanOf(sums)});
            }
        }
        if (cells.empty()) {
            return {};
        }
        for (std::vector<int64_t>* m : {&histogram.weight_, &histogram.red_, &histogram.green_,
                                        &histogram.blue_, &histogram.squares_}) {
            accumulate(*m);
        }
        const std::vector<Rgb6> first =
            cutCube(histogram.weight_, histogram.red_, histogram.green_, histogram.blue_,
                    histogram.squares_, count);
        std::vector<Rgb6> entries(fixed.begin(), fixed.end());
        entries.insert(entries.end(), first.begin(), first.end());
        refine(cells, entries, fixed.size());
        std::vector<Rgb6> chosen(entries.begin() + static_cast<ptrdiff_t>(fixed.size()),
                                 entries.end());
        std::sort(chosen.begin(), chosen.end(),
                  [](Rgb6 a, Rgb6 b) { return codeOf(a) < codeOf(b); });
        return chosen;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

}  // namespace morvidex
