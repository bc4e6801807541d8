// A variance-minimising cut of the 6-bit cube, refined by k-means passes in the units the VGA
// shows.
#include "palette/colour_reduction.h"

#include <algorithm>
#include <array>
#include <new>
#include <numeric>

#include "common/parallel_work.h"
#include "palette/nearest_entry.h"

namespace morvidex {

namespace {

constexpr int kPasses = 6;  // k-means passes at most; most pictures settle within them

using HistogramCell = ColourHistogram::Cell;

// The sums of a set of pixels: count and the three channels.
struct Sums {
    int64_t w = 0, r = 0, g = 0, b = 0;

    void add(const HistogramCell& cell) {
        w += cell.count;
        r += cell.red;
        g += cell.green;
        b += cell.blue;
    }
    void add(const Sums& s) {
        w += s.w;
        r += s.r;
        g += s.g;
        b += s.b;
    }
    Sums minus(const Sums& s) const { return {w - s.w, r - s.r, g - s.g, b - s.b}; }

    // The squared length of the sums over the count: what a part's mean takes off the sum of
    // squares, so that the cut which leaves the most of it lowers the variance most.
    double spread() const {
        return w == 0 ? 0.0
                      : (static_cast<double>(r) * static_cast<double>(r) +
                         static_cast<double>(g) * static_cast<double>(g) +
                         static_cast<double>(b) * static_cast<double>(b)) /
                            static_cast<double>(w);
    }
};

// The level nearest the mean of `sum` over `count` pixels as the VGA shows it:
// round(mean x 63 / 255).
uint8_t levelOf(int64_t sum, int64_t count) {
    const int64_t level = (2 * 63 * sum + 255 * count) / (2 * 255 * count);
    return static_cast<uint8_t>(std::clamp<int64_t>(level, 0, 63));
}

Rgb6 colourOf(const Sums& s) {
    return {levelOf(s.r, s.w), levelOf(s.g, s.w), levelOf(s.b, s.w)};
}

// A cell as the k-means passes see it.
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

uint8_t levelOn(const HistogramCell& cell, int axis) {
    return axis == 0 ? cell.colour.red : axis == 1 ? cell.colour.green : cell.colour.blue;
}

// A box of the cube, as the cells inside it: a stretch of the cell list.
struct Box {
    size_t begin = 0;
    size_t end = 0;
};

// Cuts boxes of cells in two where the variance falls most. Along an axis, the cells' sums
// by level give every cut's two parts at once.
class Cutter {
  public:
    explicit Cutter(std::vector<HistogramCell>& cells) : cells_(cells) {}

    Sums sumsOf(const Box& box) const {
        Sums sums;
        for (size_t i = box.begin; i < box.end; ++i) {
            sums.add(cells_[i]);
        }
        return sums;
    }

    // The sum of squared distances of the box's pixels from their mean.
    double variance(const Box& box) const {
        int64_t squares = 0;
        for (size_t i = box.begin; i < box.end; ++i) {
            squares += cells_[i].squares;
        }
        return static_cast<double>(squares) - sumsOf(box).spread();
    }

    // Splits `box`, keeping its lower part and giving the upper one; false when the box
    // cannot be split (its pixels lie in one cell).
    bool cut(Box& box, Box& upper) {
        const Sums whole = sumsOf(box);
        int places[3];
        double gains[3];
        for (int axis = 0; axis < 3; ++axis) {
            gains[axis] = best(box, axis, whole, places[axis]);
        }
        int axis = 2;
        if (gains[0] >= gains[1] && gains[0] >= gains[2]) {
            axis = 0;
        } else if (gains[1] >= gains[0] && gains[1] >= gains[2]) {
            axis = 1;
        }
        if (places[axis] < 0) {
            return false;
        }
        const auto middle =
            std::stable_partition(cells_.begin() + static_cast<ptrdiff_t>(box.begin),
                                  cells_.begin() + static_cast<ptrdiff_t>(box.end),
                                  [axis, place = places[axis]](const HistogramCell& cell) {
                                      return levelOn(cell, axis) <= place;
                                  });
        upper = {static_cast<size_t>(middle - cells_.begin()), box.end};
        box.end = upper.begin;
        return true;
    }

  private:
    // The cut along the axis, after level `place`, that leaves the parts' means farthest
    // apart; -1 where no cut leaves both parts pixels.
    double best(const Box& box, int axis, const Sums& whole, int& place) const {
        std::array<Sums, 64> byLevel{};
        for (size_t i = box.begin; i < box.end; ++i) {
            byLevel[levelOn(cells_[i], axis)].add(cells_[i]);
        }
        double most = 0.0;
        place = -1;
        Sums lower;
        for (int level = 0; level < 63; ++level) {
            lower.add(byLevel[static_cast<size_t>(level)]);
            const Sums upper = whole.minus(lower);
            if (lower.w == 0 || upper.w == 0) {
                continue;
            }
            const double gain = lower.spread() + upper.spread();
            if (gain > most) {
                most = gain;
                place = level;
            }
        }
        return most;
    }

    std::vector<HistogramCell>& cells_;
};

// The first choice: `count` boxes cut from the cube, each box's colour its pixels' mean.
std::vector<Rgb6> cutCube(std::vector<HistogramCell>& histogramCells, size_t count) {
    Cutter cutter(histogramCells);
    std::vector<Box> boxes(1, Box{0, histogramCells.size()});
    std::vector<double> variances(1, 0.0);
    size_t next = 0;
    while (boxes.size() < count) {
        Box upper;
        if (cutter.cut(boxes[next], upper)) {
            boxes.push_back(upper);
            variances.push_back(0.0);
            for (size_t i : {next, boxes.size() - 1}) {
                const Box& box = boxes[i];
                variances[i] = box.end - box.begin == 1 ? 0.0 : cutter.variance(box);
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
// The cells are spread over threads, each summing its own; sums of whole numbers come out
// the same in any order.
bool refine(const std::vector<Cell>& cells, std::vector<Rgb6>& entries, size_t fixedCount) {
    std::vector<uint64_t> errors(cells.size());
    const unsigned threads = threadCountFor(cells.size() * 64, 0);
    for (int pass = 0; pass < kPasses; ++pass) {
        const NearestEntry search(entries);
        std::vector<std::vector<Sums>> parts(threads, std::vector<Sums>(entries.size()));
        const bool done = runOnThreads(threads, [&](unsigned part) {
            std::vector<Sums>& partSums = parts[part];
            const size_t end = cells.size() * (part + 1) / threads;
            for (size_t i = cells.size() * part / threads; i < end; ++i) {
                const auto [entry, distance] = search.find(cells[i].mean);
                errors[i] = static_cast<uint64_t>(cells[i].sums.w) * distance;
                partSums[entry].add(cells[i].sums);
            }
        });
        if (!done) {
            return false;
        }
        std::vector<Sums> sums(entries.size());
        for (const std::vector<Sums>& partSums : parts) {
            for (size_t k = 0; k < sums.size(); ++k) {
                sums[k].add(partSums[k]);
            }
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
        // The worst served cells take the entries lost, one cell an entry: the cells in order
        // of their error (then of their place, so that the order is one), as far as needed.
        if (lost > 0) {
            std::vector<uint32_t> order(cells.size());
            std::iota(order.begin(), order.end(), 0u);
            const auto worse = [&errors](uint32_t a, uint32_t b) {
                return errors[a] != errors[b] ? errors[a] > errors[b] : a < b;
            };
            size_t sorted = 0;
            for (size_t i = 0; i < order.size() && lost > 0 && errors[order[i]] != 0; ++i) {
                if (i == sorted) {
                    sorted = std::min(order.size(), std::max<size_t>(64, 2 * sorted));
                    std::partial_sort(order.begin() + static_cast<ptrdiff_t>(i),
                                      order.begin() + static_cast<ptrdiff_t>(sorted), order.end(),
                                      worse);
                    if (errors[order[i]] == 0) {
                        break;
                    }
                }
                const Rgb6 colour = colourOf(cells[order[i]].sums);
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
    return true;
}

}  // namespace

ColourHistogram::ColourHistogram() {
    try {
        slots_.assign(size_t{1} << 18, 0);
    } catch (const std::bad_alloc&) {
        slots_.clear();
    }
}

bool ColourHistogram::add(const Picture& picture, std::optional<ColourKey> transparentKey) {
    const uint8_t* flags = picture.transparent.get();
    const uint64_t count = picture.pixelCount();
    const uint8_t* p = picture.pixels.data();
    const uint8_t* indices = picture.heldAsIndices() ? picture.indices.get() : nullptr;
    try {
        for (uint64_t i = 0; i < count; ++i) {
            const ColourKey key =
                indices != nullptr ? picture.indexKeys[indices[i]] : keyOf(p + 3 * i);
            if ((flags != nullptr && flags[i] != 0) || key == transparentKey) {
                continue;
            }
            const uint8_t b = blueOf(key), g = greenOf(key), r = redOf(key);
            const Rgb6 colour{dacLevelOf(r), dacLevelOf(g), dacLevelOf(b)};
            uint32_t& slot = slots_[codeOf(colour)];
            if (slot == 0) {
                cells_.push_back({.colour = colour});
                slot = static_cast<uint32_t>(cells_.size());
            }
            Cell& cell = cells_[slot - 1];
            cell.count += 1;
            cell.red += r;
            cell.green += g;
            cell.blue += b;
            cell.squares += int64_t{r} * r + int64_t{g} * g + int64_t{b} * b;
        }
    } catch (const std::bad_alloc&) {
        slots_.clear();
        return false;
    }
    return true;
}

std::vector<Rgb6> reduceColours(ColourHistogram histogram, size_t count,
                                std::span<const Rgb6> fixed) {
    if (!histogram.cells() || histogram.cells_.empty() || count == 0) {
        return {};
    }
    try {
        std::vector<Cell> cells;
        cells.reserve(histogram.cells_.size());
        for (const HistogramCell& cell : histogram.cells_) {
            Sums sums;
            sums.add(cell);
            cells.push_back({sums, meanOf(sums)});
        }
        const std::vector<Rgb6> first = cutCube(histogram.cells_, count);
        std::vector<Rgb6> entries(fixed.begin(), fixed.end());
        entries.insert(entries.end(), first.begin(), first.end());
        if (!refine(cells, entries, fixed.size())) {
            return {};
        }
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
