// A variance-minimising cut of the 6-bit cube, refined by k-means passes in the units the VGA
// shows.
#include "palette/colour_reduction.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <new>
#include <numeric>
#include <optional>
#include <span>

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

Sums sumsOf(const HistogramCell& cell) {
    Sums sums;
    sums.add(cell);
    return sums;
}

// A cell's mean colour as the k-means passes measure it, in the units of NearestEntry.
ScaledColour meanOf(const HistogramCell& cell) {
    auto scaled = [&cell](int64_t sum) {
        return static_cast<int32_t>((2 * 63 * sum + cell.count) / (2 * cell.count));
    };
    return {scaled(cell.red), scaled(cell.green), scaled(cell.blue)};
}

uint8_t levelOn(const HistogramCell& cell, int axis) {
    return axis == 0 ? cell.colour.red : axis == 1 ? cell.colour.green : cell.colour.blue;
}

// A box of the cube, as the cells inside it: a stretch of the cutter's order of the cells,
// with the sums of its pixels and of their channels' squares.
struct Box {
    size_t begin = 0;
    size_t end = 0;
    Sums sums;
    int64_t squares = 0;

    // The sum of squared distances of the box's pixels from their mean.
    double variance() const { return static_cast<double>(squares) - sums.spread(); }
};

// Cuts boxes of cells in two where the variance falls most. Along each axis, the cells' sums
// by level, taken in one walk over the box, give every cut's two parts at once.
class Cutter {
  public:
    explicit Cutter(std::span<const HistogramCell> cells)
        : cells_(cells), order_(cells.size()), upper_(cells.size()) {
        std::iota(order_.begin(), order_.end(), 0u);
    }

    Box whole() const {
        Box box;
        box.end = cells_.size();
        for (const HistogramCell& cell : cells_) {
            box.sums.add(cell);
            box.squares += cell.squares;
        }
        return box;
    }

    // Splits `box`, keeping its lower part and giving the upper one; false when the box
    // cannot be split (its pixels lie in one cell).
    bool cut(Box& box, Box& upper) {
        std::array<std::array<Part, 64>, 3> byLevel{};
        for (size_t i = box.begin; i < box.end; ++i) {
            const HistogramCell& cell = cells_[order_[i]];
            for (int axis = 0; axis < 3; ++axis) {
                Part& part = byLevel[static_cast<size_t>(axis)][levelOn(cell, axis)];
                part.sums.add(cell);
                part.squares += cell.squares;
            }
        }
        int places[3];
        double gains[3];
        for (int axis = 0; axis < 3; ++axis) {
            gains[axis] = best(byLevel[static_cast<size_t>(axis)], box.sums, places[axis]);
        }
        int axis = 2;
        if (gains[0] >= gains[1] && gains[0] >= gains[2]) {
            axis = 0;
        } else if (gains[1] >= gains[0] && gains[1] >= gains[2]) {
            axis = 1;
        }
        const int place = places[axis];
        if (place < 0) {
            return false;
        }
        // The lower part's cells keep their order and move down; the upper part's follow
        // them, in their order too.
        size_t lowerEnd = box.begin;
        size_t upperCount = 0;
        for (size_t i = box.begin; i < box.end; ++i) {
            if (levelOn(cells_[order_[i]], axis) <= place) {
                order_[lowerEnd++] = order_[i];
            } else {
                upper_[upperCount++] = order_[i];
            }
        }
        std::copy_n(upper_.begin(), upperCount, order_.begin() + static_cast<ptrdiff_t>(lowerEnd));
        Box lower;
        lower.begin = box.begin;
        lower.end = lowerEnd;
        for (int level = 0; level <= place; ++level) {
            const Part& part = byLevel[static_cast<size_t>(axis)][static_cast<size_t>(level)];
            lower.sums.add(part.sums);
            lower.squares += part.squares;
        }
        upper = {lowerEnd, box.end, box.sums.minus(lower.sums), box.squares - lower.squares};
        box = lower;
        return true;
    }

  private:
    struct Part {
        Sums sums;
        int64_t squares = 0;
    };

    // The cut along an axis, after level `place`, that leaves the parts' means farthest
    // apart; -1 where no cut leaves both parts pixels.
    static double best(const std::array<Part, 64>& byLevel, const Sums& whole, int& place) {
        double most = 0.0;
        place = -1;
        Sums lower;
        for (int level = 0; level < 63; ++level) {
            lower.add(byLevel[static_cast<size_t>(level)].sums);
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

    std::span<const HistogramCell> cells_;
    std::vector<uint32_t> order_;  // the cells' places, box after box
    std::vector<uint32_t> upper_;  // room for an upper part while a box is cut
};

// The first choice: `count` boxes cut from the cube, each box's colour its pixels' mean.
std::vector<Rgb6> cutCube(std::span<const HistogramCell> histogramCells, size_t count) {
    Cutter cutter(histogramCells);
    std::vector<Box> boxes(1, cutter.whole());
    std::vector<double> variances(1, 0.0);
    size_t next = 0;
    while (boxes.size() < count) {
        Box upper;
        if (cutter.cut(boxes[next], upper)) {
            boxes.push_back(upper);
            variances.push_back(0.0);
            for (size_t i : {next, boxes.size() - 1}) {
                const Box& box = boxes[i];
                variances[i] = box.end - box.begin == 1 ? 0.0 : box.variance();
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
        if (box.sums.w > 0) {
            colours.push_back(colourOf(box.sums));
        }
    }
    return colours;
}

// The k-means passes: each cell goes to the entry it shows nearest, then each free entry moves
// to the level nearest its cells' mean. An entry left without cells, or alike another, moves
// to the cell that is worst served. The fixed entries come first in `entries` and stay.
// The cells are spread over threads, each summing its own; sums of whole numbers come out
// the same in any order.
//
// After the first pass most entries stay where they were, and a cell's entry is searched for
// among all of them only where its own has moved: where it has not, it is still the nearest
// (and the first so) of those that stayed, and only the nearest of those that moved can take
// its place.
bool refine(std::span<const HistogramCell> cells, std::span<const ScaledColour> means,
            std::vector<Rgb6>& entries, size_t fixedCount) {
    std::vector<uint64_t> errors(cells.size());
    std::vector<uint16_t> nearest(cells.size());
    // By entry of the last pass, its place now where it stayed as it was, else kMoved; empty
    // for the first pass. The entries that moved or are new, in their order, and their places.
    constexpr uint16_t kMoved = UINT16_MAX;
    std::vector<uint16_t> stayedAt;
    std::vector<Rgb6> movedOnes;
    std::vector<uint16_t> movedAt;
    const unsigned threads = threadCountFor(cells.size() * 64, 0);
    for (int pass = 0; pass < kPasses; ++pass) {
        const NearestEntry search(entries);
        const std::optional<NearestEntry> searchMoved =
            movedOnes.empty() ? std::nullopt
                              : std::optional<NearestEntry>(std::in_place, movedOnes);
        std::vector<std::vector<Sums>> parts(threads, std::vector<Sums>(entries.size()));
        const bool done = runOnThreads(threads, [&](unsigned part) {
            std::vector<Sums>& partSums = parts[part];
            const size_t end = cells.size() * (part + 1) / threads;
            for (size_t i = cells.size() * part / threads; i < end; ++i) {
                const ScaledColour mean = means[i];
                uint32_t distance = 0;
                if (!stayedAt.empty() && stayedAt[nearest[i]] != kMoved) {
                    nearest[i] = stayedAt[nearest[i]];
                    distance = distanceOf(shownOf(entries[nearest[i]]), mean);
                    if (searchMoved) {
                        const auto [moved, movedDistance] = searchMoved->find(mean);
                        if (movedDistance < distance ||
                            (movedDistance == distance && movedAt[moved] < nearest[i])) {
                            nearest[i] = movedAt[moved];
                            distance = movedDistance;
                        }
                    }
                } else {
                    const auto [entry, entryDistance] = search.find(mean);
                    nearest[i] = entry;
                    distance = entryDistance;
                }
                errors[i] = static_cast<uint64_t>(cells[i].count) * distance;
                partSums[nearest[i]].add(cells[i]);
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
        std::vector<Rgb6> next(entries.begin(),
                               entries.begin() + static_cast<ptrdiff_t>(fixedCount));
        // The next pass searches among the moved and new ones alone for the cells whose entry
        // stayed.
        movedOnes.clear();
        movedAt.clear();
        auto addMoved = [&](Rgb6 colour) {
            movedOnes.push_back(colour);
            movedAt.push_back(static_cast<uint16_t>(next.size()));
            next.push_back(colour);
        };
        stayedAt.assign(entries.size(), kMoved);
        std::iota(stayedAt.begin(), stayedAt.begin() + static_cast<ptrdiff_t>(fixedCount),
                  uint16_t{0});
        std::vector<bool> taken(size_t{1} << 18, false);
        for (const Rgb6& colour : next) {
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
            if (colour == entries[k]) {
                stayedAt[k] = static_cast<uint16_t>(next.size());
                next.push_back(colour);
            } else {
                addMoved(colour);
            }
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
                const Rgb6 colour = colourOf(sumsOf(cells[order[i]]));
                if (!taken[codeOf(colour)]) {
                    taken[codeOf(colour)] = true;
                    addMoved(colour);
                    --lost;
                }
            }
        }
        const bool settled = next == entries;
        entries = std::move(next);
        if (settled) {
            break;
        }
    }
    return true;
}

}  // namespace

namespace {

using HistogramSlots = std::unique_ptr<uint32_t[], ColourHistogram::SlotsFree>;

// 2^18 slots, all 0: calloc takes memory this large fresh from the system, already zero, so
// that only the pages a picture's colours touch cost a fault.
HistogramSlots newSlots() {
    return HistogramSlots(static_cast<uint32_t*>(std::calloc(size_t{1} << 18, sizeof(uint32_t))));
}

// Counts the picture's opaque pixels into `slots` and `cells`.
void countPixels(const Picture& picture, std::optional<ColourKey> transparentKey, uint32_t* slots,
                 std::vector<HistogramCell>& cells) {
    const uint8_t* flags = picture.transparent.get();
    const uint8_t* p = picture.pixels.data();
    const uint8_t* indices = picture.heldAsIndices() ? picture.indices.get() : nullptr;
    const uint64_t count = picture.pixelCount();
    for (uint64_t i = 0; i < count; ++i) {
        const ColourKey key = indices != nullptr ? picture.indexKeys[indices[i]] : keyOf(p + 3 * i);
        if ((flags != nullptr && flags[i] != 0) || key == transparentKey) {
            continue;
        }
        const uint8_t b = blueOf(key), g = greenOf(key), r = redOf(key);
        const Rgb6 colour{dacLevelOf(r), dacLevelOf(g), dacLevelOf(b)};
        uint32_t& slot = slots[codeOf(colour)];
        if (slot == 0) {
            cells.push_back({.colour = colour});
            slot = static_cast<uint32_t>(cells.size());
        }
        HistogramCell& cell = cells[slot - 1];
        cell.count += 1;
        cell.red += r;
        cell.green += g;
        cell.blue += b;
        cell.squares += int64_t{r} * r + int64_t{g} * g + int64_t{b} * b;
    }
}

}  // namespace

ColourHistogram::ColourHistogram() : slots_(newSlots()) {}

bool ColourHistogram::add(const Picture& picture, std::optional<ColourKey> transparentKey) {
    if (!slots_) {
        return false;
    }
    // Room for every cell the picture can add, so that the list never moves as it grows: each
    // move would copy it into fresh pages, which cost the system more than the copy. The room
    // not used is never touched; where it cannot be had, the list grows as it goes.
    constexpr uint64_t kAllCells = uint64_t{1} << 18;
    try {
        cells_.reserve(cells_.size() +
                       std::min<uint64_t>(picture.pixelCount(), kAllCells - cells_.size()));
    } catch (const std::bad_alloc&) {
        // only a speed-up: the list is as it would have been
    }
    try {
        countPixels(picture, transparentKey, slots_.get(), cells_);
    } catch (const std::bad_alloc&) {
        slots_.reset();
        return false;
    }
    return true;
}

std::vector<Rgb6> reduceColours(const ColourHistogram& histogram, size_t count,
                                std::span<const Rgb6> fixed) {
    if (!histogram.cells() || histogram.cellList().empty() || count == 0) {
        return {};
    }
    try {
        const std::span<const HistogramCell> cells = histogram.cellList();
        std::vector<ScaledColour> means;
        means.reserve(cells.size());
        for (const HistogramCell& cell : cells) {
            means.push_back(meanOf(cell));
        }
        const std::vector<Rgb6> first = cutCube(cells, count);
        std::vector<Rgb6> entries(fixed.begin(), fixed.end());
        entries.insert(entries.end(), first.begin(), first.end());
        if (!refine(cells, means, entries, fixed.size())) {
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
