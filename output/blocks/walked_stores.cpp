// Choosing, span by span, how compiled code stores a sprite's pixels on the 8086.
#include "output/blocks/walked_stores.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <tuple>
#include <vector>

#include "output/blocks/assembler_hex.h"

namespace morvidex {

namespace {

constexpr int32_t kScreenWidth = 320;
// rep stosw from this many words of one value on: 13 + 10 clocks a word against 11 a stosw.
constexpr size_t kFillWords = 14;
// The search keeps this many of the cheapest ways through the spans so far.
constexpr size_t kBeam = 8;

// A row's run of visible pixels, at `offset` bytes from where DI starts.
struct Span {
    int32_t offset;
    std::span<const uint8_t> values;
};

// What a procedure may use: DS on the screen (stores without the ES prefix), the string
// stores (the direction flag cleared; AX their source), CX for fill counts, and the values
// held in registers from the start.
struct Setting {
    bool screenInDs = false;
    bool strings = false;
    bool fills = false;
    std::map<uint16_t, std::string> words;  // a value and the word register holding it
    std::map<uint8_t, std::string> bytes;   // a value and the byte register holding it
};

// What AL and AH are known to hold (-1: nothing known).
struct Accumulator {
    int al = -1;
    int ah = -1;
};

// The instructions of a procedure, as lines or only as their cost: the 8086's clocks (a word
// at an odd address 4 more) plus the 8088's, the larger of its clocks (4 more for every word
// it moves) and the bus clocks its code and data bytes take, 4 a byte.
class Code {
  public:
    explicit Code(std::string* text) : text_(text) {}

    // One instruction of `clocks` on the 8086 with an aligned word, `bytes` long, moving
    // `data` bytes (a word at an odd address if `odd`).
    void add(std::string_view line, uint32_t clocks, uint32_t bytes, uint32_t data = 0,
             bool odd = false) {
        const uint32_t words = data == 2 ? 1 : 0;
        addTimed(line, clocks + (odd ? 4 * words : 0), clocks + 4 * words, 4 * (bytes + data));
    }
    // One of `clocks86` on the 8086 and `clocks88` on the 8088, taking `bus88` bus clocks there.
    void addTimed(std::string_view line, uint32_t clocks86, uint32_t clocks88, uint32_t bus88) {
        cost_ += clocks86 + std::max(clocks88, bus88);
        if (text_ != nullptr) {
            *text_ += "        ";
            *text_ += line;
            *text_ += "\n";
        }
    }
    uint64_t cost() const { return cost_; }

  private:
    std::string* text_;
    uint64_t cost_ = 0;
};

// [di+d] (with the ES prefix unless DS is on the screen); its bytes of displacement and the
// clocks to form the address.
std::string where(int32_t d, bool es) {
    std::string text = es ? "[es:di" : "[di";
    if (d != 0) {
        text += d > 0 ? '+' : '-';
        text += std::to_string(std::abs(d));
    }
    text += ']';
    return text;
}
uint32_t displacementBytes(int32_t d) {
    return d == 0 ? 0 : d >= -128 && d <= 127 ? 1 : 2;
}
uint32_t addressClocks(int32_t d, bool es) {
    return (d == 0 ? 5u : 9u) + (es ? 2u : 0u);
}

// DI moved from `from` to `to`.
void stepTo(Code& code, int32_t from, int32_t to) {
    const int32_t delta = to - from;
    if (delta == 0) {
        return;
    }
    if (std::abs(delta) <= 2) {
        for (int32_t i = 0; i < std::abs(delta); ++i) {
            code.add(delta > 0 ? "inc di" : "dec di", 2, 1);
        }
        return;
    }
    const int32_t size = std::abs(delta);
    code.add((delta > 0 ? "add di, " : "sub di, ") + std::to_string(size), 4, size <= 127 ? 3 : 4);
}

// The byte register holding `value`, a half of a word held as well.
std::optional<std::string> heldByte(const Setting& setting, uint8_t value) {
    const auto held = setting.bytes.find(value);
    if (held != setting.bytes.end()) {
        return held->second;
    }
    for (const auto& [word, reg] : setting.words) {
        if ((word & 0xFF) == value || word >> 8 == value) {
            return std::string(1, reg[0]) + ((word & 0xFF) == value ? 'l' : 'h');
        }
    }
    return std::nullopt;
}
const std::string* heldWord(const Setting& setting, uint16_t value) {
    const auto held = setting.words.find(value);
    return held == setting.words.end() ? nullptr : &held->second;
}

// AL (or AH, `high`) made to hold `value`.
void loadHalf(Code& code, const Setting& setting, Accumulator& acc, bool high, uint8_t value) {
    int& half = high ? acc.ah : acc.al;
    const int other = high ? acc.al : acc.ah;
    if (half == value) {
        return;
    }
    const std::string name = high ? "ah" : "al";
    if (const auto reg = heldByte(setting, value); reg && (*reg)[0] != 'a') {
        code.add("mov " + name + ", " + *reg, 2, 2);
    } else if (other == value) {
        code.add("mov " + name + ", " + (high ? "al" : "ah"), 2, 2);
    } else {
        code.add("mov " + name + ", " + assemblerHex(value, 2), 4, 2);
    }
    half = value;
}

void loadWord(Code& code, const Setting& setting, Accumulator& acc, uint16_t value) {
    const int low = value & 0xFF, high = value >> 8;
    if (acc.al == low || acc.ah == high) {
        loadHalf(code, setting, acc, false, static_cast<uint8_t>(low));
        loadHalf(code, setting, acc, true, static_cast<uint8_t>(high));
        return;
    }
    if (const std::string* reg = heldWord(setting, value)) {
        code.add("mov ax, " + *reg, 2, 2);
    } else {
        code.add("mov ax, " + assemblerHex(value, 4), 4, 3);
    }
    acc = {low, high};
}

uint16_t wordAt(std::span<const uint8_t> values, size_t i) {
    return static_cast<uint16_t>(values[i] | values[i + 1] << 8);
}

// The span stored by string stores from DI, which ends just past it.
void stringSpan(Code& code, const Setting& setting, Accumulator& acc, int32_t& di,
                const Span& span) {
    stepTo(code, di, span.offset);
    const std::span<const uint8_t> v = span.values;
    const size_t n = v.size();
    const bool odd = span.offset % 2 != 0;
    size_t i = 0;
    // A span starting at an odd byte: a byte first where that aligns the words after it.
    if (n == 1 || (odd && (n % 2 != 0 || n >= 6))) {
        loadHalf(code, setting, acc, false, v[0]);
        code.add("stosb", 11, 1, 1);
        i = 1;
    }
    while (n - i >= 2) {
        const uint16_t word = wordAt(v, i);
        const bool wordOdd = (span.offset + static_cast<int32_t>(i)) % 2 != 0;
        size_t same = 1;
        while (i + 2 * same + 1 < n && wordAt(v, i + 2 * same) == word) {
            ++same;
        }
        loadWord(code, setting, acc, word);
        if (setting.fills && same >= kFillWords) {
            code.add("mov cx, " + std::to_string(same), 4, 3);
            const auto words = static_cast<uint32_t>(same);
            code.addTimed("rep stosw", 9 + (wordOdd ? 14 : 10) * words, 9 + 14 * words,
                          4 * (2 + 2 * words));
            i += 2 * same;
            continue;
        }
        code.add("stosw", 11, 1, 2, wordOdd);
        i += 2;
    }
    if (i < n) {
        loadHalf(code, setting, acc, false, v[n - 1]);
        code.add("stosb", 11, 1, 1);
    }
    di = span.offset + static_cast<int32_t>(n);
}

// One store relative to DI of `bytes` (1 or 2) of `value` at `offset`.
void storeAt(Code& code, const Setting& setting, const Accumulator& acc, int32_t di, int32_t offset,
             uint32_t bytes, uint16_t value) {
    const int32_t d = offset - di;
    const bool es = !setting.screenInDs;
    const std::string target = where(d, es);
    const uint32_t fixed = 2 + displacementBytes(d) + (es ? 1 : 0);
    std::optional<std::string> reg;
    if (bytes == 2) {
        if (const std::string* held = heldWord(setting, value)) {
            reg = *held;
        } else if (setting.strings && acc.al == (value & 0xFF) && acc.ah == (value >> 8)) {
            reg = "ax";
        }
    } else {
        reg = heldByte(setting, static_cast<uint8_t>(value));
        if (!reg && setting.strings && (acc.al == value || acc.ah == value)) {
            reg = acc.al == value ? "al" : "ah";
        }
    }
    const bool odd = bytes == 2 && offset % 2 != 0;
    if (reg) {
        code.add("mov " + target + ", " + *reg, 9 + addressClocks(d, es), fixed, bytes, odd);
    } else {
        code.add(std::string(bytes == 2 ? "mov word " : "mov byte ") + target + ", " +
                     assemblerHex(value, 2 * static_cast<int>(bytes)),
                 10 + addressClocks(d, es), fixed + bytes, bytes, odd);
    }
}

// Whether the span's stores can be written relative to DI: a displacement is 16 bits, which
// the assemblers take from -32768 to 65535.
bool reachable(int32_t di, const Span& span) {
    const int32_t first = span.offset - di;
    const int32_t last = first + static_cast<int32_t>(span.values.size()) - 1;
    return first >= -32768 && last <= 65535;
}

// The stores of a span written relative to DI, in order: store(offset, bytes, value) for
// each word and byte.
template <class Store>
void relativeStores(const Span& span, Store store) {
    const std::span<const uint8_t> v = span.values;
    const size_t n = v.size();
    size_t i = 0;
    if (span.offset % 2 != 0 && n % 2 != 0) {  // a byte first aligns the words after it
        store(span.offset, 1u, uint16_t{v[0]});
        i = 1;
    }
    for (; n - i >= 2; i += 2) {
        store(span.offset + static_cast<int32_t>(i), 2u, wordAt(v, i));
    }
    if (i < n) {
        store(span.offset + static_cast<int32_t>(n) - 1, 1u, uint16_t{v[n - 1]});
    }
}

// The span stored relative to DI, which stays where it is.
void relativeSpan(Code& code, const Setting& setting, const Accumulator& acc, int32_t di,
                  const Span& span) {
    relativeStores(span, [&](int32_t offset, uint32_t bytes, uint16_t value) {
        storeAt(code, setting, acc, di, offset, bytes, value);
    });
}

// One way through the spans so far: its cost, where DI stands and what AX holds, and how it
// came there.
struct Way {
    uint64_t cost = 0;
    int32_t di = 0;
    Accumulator acc;
    int32_t parent = -1;
    bool strings = false;
};

// The cheapest ways through the spans: for each span, whether it is stored by string stores.
std::vector<bool> chooseWays(const std::vector<Span>& spans, const Setting& setting,
                             uint64_t& cost) {
    std::vector<std::vector<Way>> layers(1, std::vector<Way>(1));
    for (const Span& span : spans) {
        std::map<std::tuple<int32_t, int, int>, Way> next;
        const std::vector<Way>& ways = layers.back();
        const auto keep = [&next](const Way& way) {
            const auto key = std::make_tuple(way.di, way.acc.al, way.acc.ah);
            const auto found = next.find(key);
            if (found == next.end() || way.cost < found->second.cost) {
                next[key] = way;
            }
        };
        for (size_t j = 0; j < ways.size(); ++j) {
            const Way& way = ways[j];
            if (reachable(way.di, span)) {
                Code code(nullptr);
                relativeSpan(code, setting, way.acc, way.di, span);
                keep({way.cost + code.cost(), way.di, way.acc, static_cast<int32_t>(j), false});
            }
            if (setting.strings) {
                Code code(nullptr);
                Way moved = way;
                stringSpan(code, setting, moved.acc, moved.di, span);
                keep({way.cost + code.cost(), moved.di, moved.acc, static_cast<int32_t>(j), true});
            }
        }
        std::vector<Way> kept;
        kept.reserve(next.size());
        for (const auto& [key, way] : next) {
            kept.push_back(way);
        }
        std::stable_sort(kept.begin(), kept.end(),
                         [](const Way& a, const Way& b) { return a.cost < b.cost; });
        if (kept.size() > kBeam) {
            kept.resize(kBeam);
        }
        layers.push_back(std::move(kept));
    }
    // The way back to DI's start counted in.
    size_t best = 0;
    uint64_t bestCost = UINT64_MAX;
    for (size_t j = 0; j < layers.back().size(); ++j) {
        Code code(nullptr);
        stepTo(code, layers.back()[j].di, 0);
        if (layers.back()[j].cost + code.cost() < bestCost) {
            bestCost = layers.back()[j].cost + code.cost();
            best = j;
        }
    }
    cost = bestCost;
    std::vector<bool> strings(spans.size());
    for (size_t k = spans.size(); k > 0; --k) {
        const Way& way = layers[k][best];
        strings[k - 1] = way.strings;
        best = static_cast<size_t>(way.parent);
    }
    return strings;
}

// How often each word and byte value would be stored relative to DI.
void countValues(const std::vector<Span>& spans, std::map<uint16_t, uint32_t>& words,
                 std::map<uint8_t, uint32_t>& bytes) {
    for (const Span& span : spans) {
        relativeStores(span, [&](int32_t, uint32_t size, uint16_t value) {
            if (size == 2) {
                ++words[value];
            } else {
                ++bytes[static_cast<uint8_t>(value)];
            }
        });
    }
}

// The values stored often enough to pay for a register's load, in the registers free.
void holdValues(const std::vector<Span>& spans, Setting& setting) {
    std::map<uint16_t, uint32_t> wordUses;
    std::map<uint8_t, uint32_t> byteUses;
    countValues(spans, wordUses, byteUses);
    const auto byUse = [](const auto& uses) {
        std::vector<std::pair<uint32_t, uint32_t>> sorted;  // uses, value
        for (const auto& [value, count] : uses) {
            sorted.push_back({count, value});
        }
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        return sorted;
    };
    const auto words = byUse(wordUses), bytes = byUse(byteUses);
    // A word held saves a clock and two bytes a store and costs a 3-byte load; a byte held
    // saves a clock and a byte and costs a 2-byte load.
    const auto wordGain = [](uint32_t uses) { return 9 * int64_t{uses} - 16; };
    const auto byteGain = [](uint32_t uses) { return 5 * int64_t{uses} - 12; };
    std::vector<std::string> free = {"bx", "dx"};
    if (!setting.fills) {
        free.push_back("cx");
    }
    if (!setting.strings) {
        free.insert(free.begin(), "ax");
    }
    size_t w = 0, b = 0;
    for (const std::string& reg : free) {
        const int64_t asWord = w < words.size() ? wordGain(words[w].first) : 0;
        int64_t asBytes = 0;
        for (size_t k = b; k < b + 2 && k < bytes.size(); ++k) {
            asBytes += std::max<int64_t>(0, byteGain(bytes[k].first));
        }
        if (asWord <= 0 && asBytes <= 0) {
            break;
        }
        if (asWord >= asBytes) {
            setting.words[static_cast<uint16_t>(words[w++].second)] = reg;
            continue;
        }
        for (const char half : {'l', 'h'}) {
            if (b < bytes.size() && byteGain(bytes[b].first) > 0) {
                setting.bytes[static_cast<uint8_t>(bytes[b++].second)] =
                    std::string(1, reg[0]) + half;
            }
        }
    }
}

// The procedure under one setting, as lines or only counted.
void writeProcedure(Code& code, const std::vector<Span>& spans, const Setting& setting,
                    const std::vector<bool>& strings) {
    if (setting.screenInDs) {
        code.add("push ds", 10, 1, 2);
        code.add("mov ax, es", 2, 2);
        code.add("mov ds, ax", 2, 2);
    }
    const bool anyStrings = std::find(strings.begin(), strings.end(), true) != strings.end();
    if (anyStrings) {
        code.add("pushf", 10, 1, 2);
        code.add("cld", 2, 1);
    }
    for (const auto& [value, reg] : setting.words) {
        code.add("mov " + reg + ", " + assemblerHex(value, 4), 4, 3);
    }
    for (const auto& [value, reg] : setting.bytes) {
        code.add("mov " + reg + ", " + assemblerHex(value, 2), 4, 2);
    }
    Accumulator acc;
    int32_t di = 0;
    for (size_t k = 0; k < spans.size(); ++k) {
        if (strings[k]) {
            stringSpan(code, setting, acc, di, spans[k]);
        } else {
            relativeSpan(code, setting, acc, di, spans[k]);
        }
    }
    stepTo(code, di, 0);
    if (anyStrings) {
        code.add("popf", 8, 1, 2);
    }
    if (setting.screenInDs) {
        code.add("pop ds", 8, 1, 2);
    }
    code.add("ret", 16, 1, 2);
}

}  // namespace

std::string walkedStores(const NumberedBlock& rows) {
    std::vector<Span> spans;
    bool longRuns = false;
    for (size_t y = 0; y < rows.size(); ++y) {
        const std::span<const uint8_t> row = rows.line(y);
        for (size_t x = 0; x < row.size();) {
            if (row[x] == rows.transparentNumber()) {
                ++x;
                continue;
            }
            size_t end = x;
            while (end < row.size() && row[end] != rows.transparentNumber()) {
                ++end;
            }
            spans.push_back({static_cast<int32_t>(y * kScreenWidth + x), row.subspan(x, end - x)});
            for (size_t i = x; i + 2 * kFillWords <= end; ++i) {
                longRuns = longRuns ||
                           std::all_of(row.begin() + static_cast<ptrdiff_t>(i) + 2,
                                       row.begin() + static_cast<ptrdiff_t>(i) + 2 * kFillWords,
                                       [&](uint8_t value) { return value == row[i]; });
            }
            x = end;
        }
    }
    // Each setting tried; the cheapest written.
    std::optional<Setting> best;
    std::vector<bool> bestStrings;
    uint64_t bestCost = UINT64_MAX;
    for (const bool strings : {false, true}) {
        for (const bool screenInDs : {false, true}) {
            Setting setting;
            setting.strings = strings;
            setting.screenInDs = screenInDs;
            setting.fills = strings && longRuns;
            // Registers for the values as if every span were stored relative to DI; then again
            // for the spans the first search left so.
            std::vector<Span> relative = spans;
            for (int pass = 0; pass < 2; ++pass) {
                setting.words.clear();
                setting.bytes.clear();
                holdValues(relative, setting);
                uint64_t cost = 0;
                const std::vector<bool> chosen = chooseWays(spans, setting, cost);
                Code code(nullptr);
                writeProcedure(code, spans, setting, chosen);
                if (code.cost() < bestCost) {
                    bestCost = code.cost();
                    best = setting;
                    bestStrings = chosen;
                }
                relative.clear();
                for (size_t k = 0; k < spans.size(); ++k) {
                    if (!chosen[k]) {
                        relative.push_back(spans[k]);
                    }
                }
            }
        }
    }
    std::string text;
    Code code(&text);
    writeProcedure(code, spans, *best, bestStrings);
    return text;
}

}  // namespace morvidex
