// ZX0 blocks: a parse that weighs several ways of arriving at each place, and the block's
// reader.
#include "pack/zx0.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>

namespace morvidex {

namespace {

constexpr size_t kFarthest = 32640;      // the longest offset: a high part of 255
constexpr size_t kLongestMatch = 65535;  // what one 16-bit count holds
constexpr size_t kLongInherited = 64;    // a match longer goes on at the next place
constexpr size_t kRepCompared = 256;     // bytes compared at a last offset, past the matches
constexpr size_t kMostArrivals = 64;

// How hard the parse looks. Each place's matches are every earlier place of its first two
// bytes within `chainSteps`; each is tried at the lengths past every nearer one's and (3 bytes
// or more) at its own longest, or with `everyLength` at every length; `arrivals` ways of arriving
// are kept at each place, literals in a row of different counts told apart with `runsApart`.
struct Search {
    size_t chainSteps;
    size_t arrivals;
    size_t eachLengthUpTo;  // past it, only where a length's gamma code grows, and the longest
    bool everyLength;
    bool runsApart;
};
constexpr Search kQuick{256, 16, 16, false, false};
constexpr Search kThorough{1024, kMostArrivals, 128, true, true};

// The bits of an interlaced Elias gamma code of `value` (1 or more).
uint32_t gammaBits(size_t value) {
    return 2 * static_cast<uint32_t>(std::bit_width(value)) - 1;
}

// A new offset's bits: the bit that tells one, the high part's code and the low byte's 7 (its
// eighth bit belongs to the length).
uint32_t offsetBits(size_t offset) {
    return 1 + 7 + gammaBits((offset - 1) / 128 + 1);
}

// How many bytes from `from` on are those from `at` on, up to `most`: eight at a time.
size_t commonLength(std::span<const uint8_t> in, size_t from, size_t at, size_t most) {
    size_t length = 0;
    while (length + 8 <= most) {
        uint64_t a = 0, b = 0;
        std::memcpy(&a, &in[from + length], 8);
        std::memcpy(&b, &in[at + length], 8);
        if (a != b) {
            // The first byte that differs, as the bytes lie in memory.
            const uint64_t differ = a ^ b;
            return length + static_cast<size_t>(std::endian::native == std::endian::little
                                                    ? std::countr_zero(differ)
                                                    : std::countl_zero(differ)) /
                                8;
        }
        length += 8;
    }
    while (length < most && in[from + length] == in[at + length]) {
        ++length;
    }
    return length;
}

// The matches at each place, nearest first: every earlier place of the same two bytes that
// is looked at (a farther one may be worth its cost as the last offset of what follows).
struct Candidates {
    std::vector<uint32_t> first;  // where each place's list starts in `matches`
    std::vector<std::pair<uint32_t, uint32_t>> matches;  // offset, length
};

Candidates findCandidates(std::span<const uint8_t> in, size_t chainSteps) {
    const size_t n = in.size();
    Candidates c;
    c.first.reserve(n + 1);
    std::vector<int32_t> head(size_t{1} << 16, -1);
    std::vector<int32_t> previous(n, -1);
    for (size_t at = 0; at < n; ++at) {
        const size_t start = c.matches.size();
        c.first.push_back(static_cast<uint32_t>(start));
        if (at + 2 > n) {
            continue;
        }
        const size_t reach = std::min(n - at, kLongestMatch);
        const uint32_t key = uint32_t{in[at]} << 8 | in[at + 1];
        // Inside a long match the same offsets go on one byte shorter: searched again, a run
        // of 60,000 bytes would be compared at every offset from every place in it.
        const size_t before = at > 0 ? c.first[at - 1] : 0;
        if (at > 0 && start > before && c.matches[start - 1].second > kLongInherited) {
            for (size_t k = before; k < start; ++k) {
                const auto [offset, length] = c.matches[k];
                if (length > 2) {
                    c.matches.emplace_back(offset, length - 1);
                }
            }
        } else {
            size_t steps = 0;
            for (int32_t from = head[key]; from >= 0 && steps < chainSteps;
                 from = previous[static_cast<size_t>(from)], ++steps) {
                const size_t offset = at - static_cast<size_t>(from);
                if (offset > kFarthest) {
                    break;
                }
                const size_t length = commonLength(in, at - offset, at, reach);
                c.matches.emplace_back(static_cast<uint32_t>(offset),
                                       static_cast<uint32_t>(length));
                if (length == reach) {
                    break;
                }
            }
        }
        previous[at] = head[key];
        head[key] = static_cast<int32_t>(at);
    }
    c.first.push_back(static_cast<uint32_t>(c.matches.size()));
    return c;
}

enum class Way : uint8_t { Start, Literal, Match };

// One way of arriving at a place: its bits so far, the last offset, whether the last step
// was a literal (and how many of them in a row) or a match, and the step that made it.
struct Arrival {
    uint32_t bits = std::numeric_limits<uint32_t>::max();
    uint32_t offset = 1;  // the last offset
    uint32_t run = 0;     // literals in a row, or the match's length
    uint32_t from = 0;    // the place the step started
    uint8_t fromSlot = 0;
    Way way = Way::Start;
    bool newOffset = false;  // the match was at a new offset
};

// The best arrivals at each place: at most one for each last offset and way (and count of
// literals in a row, where they are told apart), the cheapest `search.arrivals` of them,
// cheapest first.
class ArrivalTable {
  public:
    ArrivalTable(size_t places, const Search& search)
        : search_(search), slots_(places * search.arrivals), counts_(places, 0) {}

    void offer(size_t place, const Arrival& a) {
        Arrival* slots = &slots_[place * search_.arrivals];
        size_t& count = counts_[place];
        if (count == search_.arrivals && a.bits >= slots[count - 1].bits) {
            return;  // no cheaper than the dearest kept, so than any of its way and offset
        }
        for (size_t k = 0; k < count; ++k) {
            if (slots[k].offset == a.offset && slots[k].way == a.way &&
                (!search_.runsApart || a.way != Way::Literal || slots[k].run == a.run)) {
                if (a.bits < slots[k].bits) {
                    slots[k] = a;
                    settle(slots, k);
                }
                return;
            }
        }
        if (count < search_.arrivals) {
            slots[count] = a;
            settle(slots, count++);
        } else if (a.bits < slots[count - 1].bits) {
            slots[count - 1] = a;
            settle(slots, count - 1);
        }
    }
    size_t size(size_t place) const { return counts_[place]; }
    const Arrival& at(size_t place, size_t k) const { return slots_[place * search_.arrivals + k]; }

  private:
    // Moves slot k up to its place by bits.
    static void settle(Arrival* slots, size_t k) {
        while (k > 0 && slots[k].bits < slots[k - 1].bits) {
            std::swap(slots[k], slots[k - 1]);
            --k;
        }
    }
    Search search_;
    std::vector<Arrival> slots_;
    std::vector<size_t> counts_;
};

// The lengths a match of up to `longest` bytes is tried at, past `shorter`: every one up to
// `upTo` (a power of two), then the longest of each gamma code's size, and the longest.
template <typename Try>
void eachLength(size_t shorter, size_t longest, size_t least, size_t upTo, Try&& tryLength) {
    size_t length = std::max(shorter + 1, least);
    for (; length <= std::min(longest, upTo); ++length) {
        tryLength(length);
    }
    for (size_t edge = upTo * 2; edge < longest; edge *= 2) {
        if (edge >= length) {
            tryLength(edge);
        }
    }
    if (longest >= length) {
        tryLength(longest);
    }
}

class BitWriter {
  public:
    void bit(bool set) {
        if (mask_ == 0) {
            at_ = out_.size();
            out_.push_back(0);
            mask_ = 0x80;
        }
        if (set) {
            out_[at_] |= mask_;
        }
        mask_ >>= 1;
    }
    void byte(uint8_t value) { out_.push_back(value); }
    // The gamma code of `value`, its data bits inverted where asked; where `intoLast`, the
    // first bit goes into bit 0 of the byte last written.
    void gamma(size_t value, bool inverted, bool intoLast = false) {
        const int top = static_cast<int>(std::bit_width(value)) - 1;
        auto put = [&](bool set) {
            if (intoLast) {
                out_.back() |= set ? 1 : 0;
                intoLast = false;
            } else {
                bit(set);
            }
        };
        for (int b = top - 1; b >= 0; --b) {
            put(false);
            put(((value >> b & 1) != 0) != inverted);
        }
        put(true);
    }
    std::vector<uint8_t> take() { return std::move(out_); }

  private:
    std::vector<uint8_t> out_;
    size_t at_ = 0;
    uint8_t mask_ = 0;
};

std::vector<uint8_t> packWith(std::span<const uint8_t> in, const Search& search) {
    const size_t n = in.size();
    if (n == 0) {
        return {};
    }
    const Candidates candidates = findCandidates(in, search.chainSteps);
    ArrivalTable arrivals(n + 1, search);
    arrivals.offer(0, Arrival{0, 1, 0, 0, 0, Way::Start, false});
    for (size_t at = 0; at < n; ++at) {
        for (size_t slot = 0; slot < arrivals.size(at); ++slot) {
            const Arrival& a = arrivals.at(at, slot);
            Arrival next{0,
                         a.offset,
                         1,
                         static_cast<uint32_t>(at),
                         static_cast<uint8_t>(slot),
                         Way::Literal,
                         false};
            if (a.way == Way::Literal) {
                next.run = a.run + 1;
                next.bits = a.bits + 8 + gammaBits(next.run) - gammaBits(a.run);
            } else {
                next.bits = a.bits + (a.way == Way::Match ? 1 : 0) + gammaBits(1) + 8;
            }
            arrivals.offer(at + 1, next);
            // A match at the last offset, after literals only.
            if (a.way != Way::Literal || a.offset > at) {
                continue;
            }
            size_t longest = commonLength(in, at - a.offset, at,
                                          std::min({n - at, kLongestMatch, kRepCompared}));
            for (size_t k = candidates.first[at];
                 longest == kRepCompared && k < candidates.first[at + 1]; ++k) {
                if (candidates.matches[k].first == a.offset) {
                    longest = std::max<size_t>(longest, candidates.matches[k].second);
                }
            }
            eachLength(0, longest, 1, search.eachLengthUpTo, [&](size_t length) {
                arrivals.offer(at + length,
                               Arrival{a.bits + 1 + gammaBits(length), a.offset,
                                       static_cast<uint32_t>(length), static_cast<uint32_t>(at),
                                       static_cast<uint8_t>(slot), Way::Match, false});
            });
        }
        // A match at a new offset leaves the same state whatever came before it: taken from
        // the cheapest arrival that may be followed by one.
        size_t best = 0;
        while (best < arrivals.size(at) && arrivals.at(at, best).way == Way::Start) {
            ++best;
        }
        if (best == arrivals.size(at)) {
            continue;
        }
        const uint32_t before = arrivals.at(at, best).bits;
        size_t shorter = 1;  // the longest match nearer
        for (size_t k = candidates.first[at]; k < candidates.first[at + 1]; ++k) {
            const uint32_t offset = candidates.matches[k].first;
            const size_t longest = candidates.matches[k].second;
            if (longest < 2) {
                continue;
            }
            const uint32_t bits = before + offsetBits(offset);
            auto offerLength = [&](size_t length) {
                arrivals.offer(at + length,
                               Arrival{bits + gammaBits(length - 1), offset,
                                       static_cast<uint32_t>(length), static_cast<uint32_t>(at),
                                       static_cast<uint8_t>(best), Way::Match, true});
            };
            if (search.everyLength) {
                eachLength(1, longest, 2, search.eachLengthUpTo, offerLength);
            } else if (longest > shorter) {
                eachLength(shorter, longest, 2, search.eachLengthUpTo, offerLength);
                shorter = longest;
            } else if (longest > 2) {
                offerLength(longest);  // for its offset, as the last offset of what follows
            }
        }
    }
    // Back from the cheapest arrival at the end, then forward writing each step.
    struct Step {
        Way way;
        bool newOffset;
        uint32_t offset, length;
    };
    std::vector<Step> steps;
    size_t at = n, slot = 0;
    while (at > 0) {
        const Arrival& a = arrivals.at(at, slot);
        steps.push_back({a.way, a.newOffset, a.offset, a.way == Way::Literal ? 1 : a.run});
        at = a.from;
        slot = a.fromSlot;
    }
    std::reverse(steps.begin(), steps.end());
    BitWriter out;
    size_t place = 0;
    for (size_t k = 0; k < steps.size();) {
        const Step& s = steps[k];
        if (s.way == Way::Literal) {
            size_t run = 1;
            while (k + run < steps.size() && steps[k + run].way == Way::Literal) {
                ++run;
            }
            if (k > 0) {
                out.bit(false);  // literals after a match
            }
            out.gamma(run, false);
            for (size_t i = 0; i < run; ++i) {
                out.byte(in[place + i]);
            }
            place += run;
            k += run;
            continue;
        }
        if (s.newOffset) {
            out.bit(true);
            out.gamma((s.offset - 1) / 128 + 1, true);
            out.byte(static_cast<uint8_t>((127 - (s.offset - 1) % 128) << 1));
            out.gamma(s.length - 1, false, true);
        } else {
            out.bit(false);  // the last offset, after literals
            out.gamma(s.length, false);
        }
        place += s.length;
        ++k;
    }
    out.bit(true);
    out.gamma(256, true);
    return out.take();
}

}  // namespace

std::vector<uint8_t> packZx0(std::span<const uint8_t> bytes, Zx0Search search) {
    return packWith(bytes, search == Zx0Search::Thorough ? kThorough : kQuick);
}

std::optional<std::vector<uint8_t>> unpackZx0(std::span<const uint8_t> packed, uint64_t most) {
    std::vector<uint8_t> out;
    if (packed.empty()) {
        return out;
    }
    size_t at = 0;
    uint8_t bits = 0, mask = 0;
    auto bit = [&](bool& set) {
        if (mask == 0) {
            if (at >= packed.size()) {
                return false;
            }
            bits = packed[at++];
            mask = 0x80;
        }
        set = (bits & mask) != 0;
        mask >>= 1;
        return true;
    };
    // A gamma code, its first bit given where `first` holds one; values past `limit` refused.
    auto gamma = [&](size_t& value, bool inverted, size_t limit, int first = -1) {
        value = 1;
        for (;;) {
            bool stop = false;
            if (first >= 0) {
                stop = first == 1;
                first = -1;
            } else if (!bit(stop)) {
                return false;
            }
            if (stop) {
                return true;
            }
            bool data = false;
            if (!bit(data)) {
                return false;
            }
            value = value << 1 | ((data != inverted) ? 1 : 0);
            if (value > limit) {
                return false;
            }
        }
    };
    auto copy = [&](size_t offset, size_t length) {
        if (offset > out.size() || out.size() + length > most) {
            return false;
        }
        for (size_t i = 0; i < length; ++i) {
            out.push_back(out[out.size() - offset]);
        }
        return true;
    };
    // No count can pass what may be written (and none is let grow without end).
    const size_t limit = static_cast<size_t>(std::min<uint64_t>(most, uint64_t{1} << 20));
    size_t offset = 1;
    bool newOffset = false;
    for (;;) {
        size_t length = 0;
        if (!newOffset) {
            // Literals, then a match at the last offset or a new one.
            if (!gamma(length, false, limit) || packed.size() - at < length ||
                out.size() + length > most) {
                return std::nullopt;
            }
            out.insert(out.end(), packed.begin() + static_cast<ptrdiff_t>(at),
                       packed.begin() + static_cast<ptrdiff_t>(at + length));
            at += length;
            if (!bit(newOffset)) {
                return std::nullopt;
            }
            if (!newOffset) {
                if (!gamma(length, false, limit) || !copy(offset, length) || !bit(newOffset)) {
                    return std::nullopt;
                }
                continue;
            }
        }
        size_t high = 0;
        if (!gamma(high, true, 256)) {
            return std::nullopt;
        }
        if (high == 256) {
            return out;
        }
        if (at >= packed.size()) {
            return std::nullopt;
        }
        const uint8_t low = packed[at++];
        offset = (high - 1) * 128 + (127 - (low >> 1)) + 1;
        if (!gamma(length, false, limit, low & 1) || !copy(offset, length + 1) || !bit(newOffset)) {
            return std::nullopt;
        }
    }
}

}  // namespace morvidex
