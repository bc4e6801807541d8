// LZSA1 raw blocks: an optimal parse over the literals and matches, and the block's reader.
#include "pack/lzsa1.h"

#include <algorithm>
#include <array>
#include <deque>
#include <limits>

namespace morvidex {

namespace {

constexpr size_t kShortestMatch = 3;
constexpr size_t kLongestMatch = 65535;
constexpr size_t kLongestLiterals = 65535;
constexpr size_t kFarthest = 65536;    // a two-byte offset reaches this far back
constexpr size_t kNearest = 256;       // a one-byte offset this far
constexpr size_t kChainSteps = 1024;   // earlier places of a 3-byte prefix looked at, past kNearest
constexpr size_t kLongInherited = 64;  // a match longer goes on at the next place, one shorter

// The bytes past the token that a literals' length and a match length take.
uint32_t literalsExtra(size_t length) {
    return length < 7 ? 0 : length < 256 ? 1 : length < 512 ? 2 : 3;
}
uint32_t matchExtra(size_t length) {
    return length < 18 ? 0 : length < 256 ? 1 : length < 512 ? 2 : 3;
}

// The longest match at each place: one within a one-byte offset's reach, one past it.
struct Matches {
    std::vector<uint32_t> nearLength, nearOffset, farLength, farOffset;
};

Matches findMatches(std::span<const uint8_t> in) {
    const size_t n = in.size();
    Matches m{std::vector<uint32_t>(n, 0), std::vector<uint32_t>(n, 0), std::vector<uint32_t>(n, 0),
              std::vector<uint32_t>(n, 0)};
    auto common = [&](size_t from, size_t at) {
        const size_t most = std::min(n - at, kLongestMatch);
        size_t length = 0;
        while (length < most && in[from + length] == in[at + length]) {
            ++length;
        }
        return length;
    };
    constexpr size_t kHashBits = 16;
    std::vector<int32_t> head(size_t{1} << kHashBits, -1);
    std::vector<int32_t> previous(n, -1);
    auto hashAt = [&](size_t at) {
        return ((uint32_t{in[at]} << 16 | uint32_t{in[at + 1]} << 8 | in[at + 2]) * 2654435761u) >>
               (32 - kHashBits);
    };
    for (size_t at = 0; at + kShortestMatch <= n; ++at) {
        const size_t reach = std::min(n - at, kLongestMatch);
        // Inside a long match the same offset goes on one byte shorter: searched again, a run
        // of 60,000 bytes would be compared at every offset from every place in it.
        const bool nearGoesOn = at > 0 && m.nearLength[at - 1] > kLongInherited;
        const bool farGoesOn = at > 0 && m.farLength[at - 1] > kLongInherited;
        if (nearGoesOn) {
            m.nearLength[at] = m.nearLength[at - 1] - 1;
            m.nearOffset[at] = m.nearOffset[at - 1];
        }
        if (farGoesOn) {
            m.farLength[at] = m.farLength[at - 1] - 1;
            m.farOffset[at] = m.farOffset[at - 1];
        }
        for (size_t d = 1; !nearGoesOn && d <= std::min(at, kNearest); ++d) {
            const size_t best = m.nearLength[at];
            if (in[at - d] != in[at] || in[at - d + 1] != in[at + 1] ||
                in[at - d + 2] != in[at + 2] ||
                (best > 0 && best < reach && in[at - d + best] != in[at + best])) {
                continue;
            }
            const size_t length = common(at - d, at);
            if (length > m.nearLength[at]) {
                m.nearLength[at] = static_cast<uint32_t>(length);
                m.nearOffset[at] = static_cast<uint32_t>(d);
                if (length == reach) {
                    break;
                }
            }
        }
        const uint32_t hash = hashAt(at);
        if (!farGoesOn && m.nearLength[at] < reach) {
            size_t steps = 0;
            for (int32_t from = head[hash]; from >= 0 && steps < kChainSteps;
                 from = previous[static_cast<size_t>(from)], ++steps) {
                const size_t d = at - static_cast<size_t>(from);
                if (d > kFarthest) {
                    break;
                }
                if (d <= kNearest) {
                    continue;
                }
                const size_t length = common(static_cast<size_t>(from), at);
                if (length > m.farLength[at]) {
                    m.farLength[at] = static_cast<uint32_t>(length);
                    m.farOffset[at] = static_cast<uint32_t>(d);
                    if (length == reach) {
                        break;
                    }
                }
            }
        }
        previous[at] = head[hash];
        head[hash] = static_cast<int32_t>(at);
    }
    return m;
}

// The least of a window of values as it slides on: values come in at the back and leave when
// they fall out of the window.
class SlidingLeast {
  public:
    void add(size_t place, int64_t value) {
        while (!items_.empty() && items_.back().second >= value) {
            items_.pop_back();
        }
        items_.emplace_back(place, value);
    }
    void dropBefore(size_t place) {
        while (!items_.empty() && items_.front().first < place) {
            items_.pop_front();
        }
    }
    bool empty() const { return items_.empty(); }
    std::pair<size_t, int64_t> least() const { return items_.front(); }

  private:
    std::deque<std::pair<size_t, int64_t>> items_;
};

void putLength(std::vector<uint8_t>& out, size_t length, size_t base, uint8_t twoBytes,
               uint8_t threeBytes) {
    if (length < 256) {
        out.push_back(static_cast<uint8_t>(length - base));
    } else if (length < 512) {
        out.push_back(twoBytes);
        out.push_back(static_cast<uint8_t>(length - 256));
    } else {
        out.push_back(threeBytes);
        out.push_back(static_cast<uint8_t>(length));
        out.push_back(static_cast<uint8_t>(length >> 8));
    }
}

// One command: its literals, then a match of `offset` and `length` (length 0: the end).
void putCommand(std::vector<uint8_t>& out, std::span<const uint8_t> literals, size_t offset,
                size_t length) {
    const size_t l = literals.size();
    const bool end = length == 0;
    const bool far = !end && offset > kNearest;
    const size_t m = end ? 15 : std::min<size_t>(length - kShortestMatch, 15);
    out.push_back(static_cast<uint8_t>((far ? 0x80 : 0) | std::min<size_t>(l, 7) << 4 | m));
    if (l >= 7) {
        putLength(out, l, 7, 250, 249);
    }
    out.insert(out.end(), literals.begin(), literals.end());
    const auto negative = static_cast<uint16_t>(end ? 0 : 0x10000 - offset);
    out.push_back(static_cast<uint8_t>(negative));
    if (far) {
        out.push_back(static_cast<uint8_t>(negative >> 8));
    }
    if (end) {
        out.insert(out.end(), {238, 0, 0});
    } else if (length >= 18) {
        putLength(out, length, 18, 239, 238);
    }
}

}  // namespace

std::vector<uint8_t> packLzsa1(std::span<const uint8_t> in) {
    const size_t n = in.size();
    const Matches matches = findMatches(in);
    constexpr int64_t kNever = std::numeric_limits<int64_t>::max() / 4;
    // boundary[p]: the fewest bytes that write in[0..p) as whole commands; open[k]: the fewest
    // with a command's token and literals in[j..k) written, its match (or end) to come.
    std::vector<int64_t> boundary(n + 1, kNever), open(n + 1, kNever);
    std::vector<uint32_t> literalsFrom(n + 1, 0), matchFrom(n + 1, 0), matchOffset(n + 1, 0);
    boundary[0] = 0;
    // The literals' length bands, each with its extra bytes: [0,6], [7,255], [256,511],
    // [512,65535].
    constexpr std::array<std::pair<size_t, size_t>, 4> kBands{
        {{0, 6}, {7, 255}, {256, 511}, {512, kLongestLiterals}}};
    std::array<SlidingLeast, 4> windows;
    for (size_t k = 0; k <= n; ++k) {
        for (size_t b = 0; b < kBands.size(); ++b) {
            const auto [low, high] = kBands[b];
            if (k >= low && boundary[k - low] < kNever) {
                windows[b].add(k - low, boundary[k - low] - static_cast<int64_t>(k - low));
            }
            if (k > high) {
                windows[b].dropBefore(k - high);
            }
            if (!windows[b].empty()) {
                const auto [j, value] = windows[b].least();
                const int64_t cost = value + static_cast<int64_t>(k) + 1 + literalsExtra(k - j);
                if (cost < open[k]) {
                    open[k] = cost;
                    literalsFrom[k] = static_cast<uint32_t>(j);
                }
            }
        }
        if (k == n || open[k] >= kNever) {
            continue;
        }
        auto offer = [&](size_t length, size_t offset, uint32_t offsetBytes) {
            const int64_t cost = open[k] + offsetBytes + matchExtra(length);
            if (cost < boundary[k + length]) {
                boundary[k + length] = cost;
                matchFrom[k + length] = static_cast<uint32_t>(k);
                matchOffset[k + length] = static_cast<uint32_t>(offset);
            }
        };
        // Every length up to 256, then the longest, cut at the bands' ends on the way.
        auto offerLengths = [&](size_t from, size_t to, size_t offset, uint32_t offsetBytes) {
            for (size_t length = from; length <= std::min<size_t>(to, 256); ++length) {
                offer(length, offset, offsetBytes);
            }
            if (to > 511 && from <= 511) {
                offer(511, offset, offsetBytes);
            }
            if (to > 256) {
                offer(to, offset, offsetBytes);
            }
        };
        const size_t nearLength = matches.nearLength[k];
        if (nearLength >= kShortestMatch) {
            offerLengths(kShortestMatch, nearLength, matches.nearOffset[k], 1);
        }
        const size_t farLength = matches.farLength[k];
        if (farLength > std::max(nearLength, kShortestMatch - 1)) {
            offerLengths(std::max(nearLength + 1, kShortestMatch), farLength, matches.farOffset[k],
                         2);
        }
    }
    // Back from the end: the last command's literals, then each command before it.
    struct Command {
        size_t literals, at, offset, length;
    };
    std::vector<Command> commands;
    commands.push_back({literalsFrom[n], n, 0, 0});
    for (size_t p = literalsFrom[n]; p > 0;) {
        const size_t from = matchFrom[p];
        commands.push_back({literalsFrom[from], from, matchOffset[p], p - from});
        p = literalsFrom[from];
    }
    std::reverse(commands.begin(), commands.end());
    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(open[n]) + 4);
    for (const Command& c : commands) {
        putCommand(out, in.subspan(c.literals, c.at - c.literals), c.offset, c.length);
    }
    return out;
}

std::optional<std::vector<uint8_t>> unpackLzsa1(std::span<const uint8_t> packed, uint64_t most) {
    std::vector<uint8_t> out;
    size_t at = 0;
    auto byte = [&](uint8_t& value) {
        if (at >= packed.size()) {
            return false;
        }
        value = packed[at++];
        return true;
    };
    // A length of `field` in the token, or past it, as the bytes after it say.
    auto length = [&](size_t field, size_t stored, size_t base, uint8_t twoBytes,
                      uint8_t threeBytes, size_t& value) {
        if (field < stored) {
            value = field;
            return true;
        }
        uint8_t first = 0, low = 0, high = 0;
        if (!byte(first)) {
            return false;
        }
        if (first == twoBytes) {
            if (!byte(low)) {
                return false;
            }
            value = 256 + low;
        } else if (first == threeBytes) {
            if (!byte(low) || !byte(high)) {
                return false;
            }
            value = size_t{high} << 8 | low;
        } else {
            value = base + first;
        }
        return true;
    };
    for (;;) {
        uint8_t token = 0;
        size_t literals = 0;
        if (!byte(token) || !length(token >> 4 & 7, 7, 7, 250, 249, literals)) {
            return std::nullopt;
        }
        if (packed.size() - at < literals || out.size() + literals > most) {
            return std::nullopt;
        }
        out.insert(out.end(), packed.begin() + static_cast<ptrdiff_t>(at),
                   packed.begin() + static_cast<ptrdiff_t>(at + literals));
        at += literals;
        uint8_t low = 0, high = 0xFF;
        if (!byte(low) || ((token & 0x80) != 0 && !byte(high))) {
            return std::nullopt;
        }
        size_t match = 0;
        const size_t field = token & 15;
        if (!length(field + kShortestMatch, 18, 18, 239, 238, match)) {
            return std::nullopt;
        }
        if (field == 15 && match == 0) {
            return out;  // the end
        }
        const size_t offset = 0x10000 - (size_t{high} << 8 | low);
        if (offset > out.size() || out.size() + match > most) {
            return std::nullopt;
        }
        for (size_t i = 0; i < match; ++i) {
            out.push_back(out[out.size() - offset]);
        }
    }
}

}  // namespace morvidex
