// Generating a sprite's drawing code.
#include "output/blocks/compiled_sprite.h"

#include <algorithm>
#include <map>

#include "common/joined.h"
#include "output/blocks/assembler_hex.h"
#include "output/blocks/walked_stores.h"

namespace morvidex {

namespace {

constexpr uint32_t kScreenWidth = 320;

// One store: `bytes` pixels (1, 2 or 4) of `value` (little-endian) at `offset`; or, where
// `fill` is not 0, that many pixels of the one value `value`, by rep stosw.
struct Store {
    uint32_t offset;
    uint32_t value;
    uint8_t bytes;
    uint32_t fill = 0;
};

// From this many pixels of one value on, rep stosw is both shorter and faster than word
// stores (on the 8086: 9 + 10 cycles a word against 19 a word store, 13 bytes against 28).
constexpr size_t kFillPixels = 8;

// [es:di+offset], or [es:di] at 0.
std::string target(uint32_t offset) {
    return offset == 0 ? "[es:di]" : "[es:di+" + std::to_string(offset) + "]";
}

// The stores of one row of pixel numbers whose first pixel lands at `base`. The 386 stores a
// dword in 2 clocks where rep stosw takes 5 a word, so its code has no fills.
void addRowStores(std::span<const uint8_t> row, uint32_t base, uint8_t transparent, bool cpu386,
                  std::vector<Store>& stores) {
    for (size_t x = 0; x < row.size();) {
        if (row[x] == transparent) {
            ++x;
            continue;
        }
        size_t end = x;
        while (end < row.size() && row[end] != transparent) {
            ++end;
        }
        // The span from x to end: runs of one value long enough filled, the rest by dwords
        // (386), then words, then a last byte.
        while (x < end) {
            size_t same = x;
            while (same < end && row[same] == row[x]) {
                ++same;
            }
            if (!cpu386 && same - x >= kFillPixels) {
                stores.push_back({static_cast<uint32_t>(base + x), uint32_t{row[x]}, 0,
                                  static_cast<uint32_t>(same - x)});
                x = same;
                continue;
            }
            const size_t left = end - x;
            const uint8_t bytes = cpu386 && left >= 4 ? 4 : left >= 2 ? 2 : 1;
            uint32_t value = 0;
            for (uint8_t i = 0; i < bytes; ++i) {
                value |= uint32_t{row[x + i]} << (8 * i);
            }
            stores.push_back({static_cast<uint32_t>(base + x), value, bytes});
            x += bytes;
        }
    }
}

bool hasFills(const std::vector<Store>& stores) {
    return std::any_of(stores.begin(), stores.end(), [](const Store& s) { return s.fill != 0; });
}

// The stores as lines, those of a value a register holds from there.
std::string storeLines(const std::vector<Store>& stores,
                       const std::map<uint32_t, const char*>& registerOf) {
    std::string code;
    for (const Store& store : stores) {
        if (store.fill != 0) {
            code += "        add di, " + std::to_string(store.offset) + "\n        mov ax, " +
                    assemblerHex(store.value * 0x101, 4) + "\n        mov cx, " +
                    std::to_string(store.fill / 2) + "\n        rep stosw\n";
            if (store.fill % 2 != 0) {
                code += "        stosb\n";
            }
            code += "        sub di, " + std::to_string(store.offset + store.fill) + "\n";
            continue;
        }
        code += "        mov ";
        const auto held = registerOf.find(store.value);
        if (store.bytes == 2 && held != registerOf.end()) {
            code += target(store.offset) + ", " + held->second;
        } else {
            const char* size = store.bytes == 4 ? "dword " : store.bytes == 2 ? "word " : "byte ";
            code += size + target(store.offset) + ", " + assemblerHex(store.value, store.bytes * 2);
        }
        code += "\n";
    }
    return code;
}

// The word values stored three times or more, most often first, in as many registers as
// there are; the lines that load them.
std::string loadRegisters(const std::vector<Store>& stores, std::span<const char* const> registers,
                          std::map<uint32_t, const char*>& registerOf) {
    std::map<uint32_t, uint32_t> uses;
    for (const Store& store : stores) {
        if (store.bytes == 2) {
            ++uses[store.value];
        }
    }
    std::vector<std::pair<uint32_t, uint32_t>> often;
    for (const auto& [value, count] : uses) {
        if (count >= 3) {
            often.push_back({count, value});
        }
    }
    std::stable_sort(often.begin(), often.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::string code;
    for (size_t i = 0; i < often.size() && i < registers.size(); ++i) {
        registerOf[often[i].second] = registers[i];
        code += "        mov " + std::string(registers[i]) + ", " +
                assemblerHex(often[i].second, 4) + "\n";
    }
    return code;
}

// The bytes of one instruction line, its comment left out.
uint64_t instructionBytes(std::string_view line) {
    line = line.substr(0, line.find(';'));
    while (!line.empty() && line.back() == ' ') {
        line.remove_suffix(1);
    }
    const size_t start = line.find_first_not_of(' ');
    if (start == std::string_view::npos || line.ends_with(':')) {
        return 0;  // a label
    }
    line.remove_prefix(start);
    if (line == "pushf" || line == "popf" || line == "cld" || line == "ret" || line == "stosb" ||
        line == "stosw" || line == "out dx, ax" || line == "inc di" || line == "dec di" ||
        line == "push ds" || line == "pop ds") {
        return 1;
    }
    if (line == "rep stosw") {
        return 2;
    }
    const size_t table = line.find(" dw ");
    if (table != std::string_view::npos) {  // LABEL dw a,b,...
        return 2 * (1 + static_cast<uint64_t>(std::count(line.begin(), line.end(), ',')));
    }
    const std::string_view operands = line.substr(line.find(' ') + 1);
    const size_t comma = operands.find(", ");
    const std::string_view target = operands.substr(0, comma);
    const std::string_view source = operands.substr(comma + 2);
    const auto number = [](std::string_view text) {
        const bool hex = text.ends_with('h');
        return std::stol(std::string(text.substr(0, text.size() - (hex ? 1 : 0))), nullptr,
                         hex ? 16 : 10);
    };
    const auto isRegister = [](std::string_view text) {
        return text.size() == 2 && text.find('[') == std::string_view::npos &&
               !(text[0] >= '0' && text[0] <= '9');
    };
    if (target == "di") {  // add or sub di: a sign-extended byte where it fits
        return number(source) <= 127 ? 3u : 4u;
    }
    if (target.size() == 2) {  // mov reg, reg or sreg; mov reg, imm
        if (isRegister(source)) {
            return 2;
        }
        return target.ends_with('l') || target.ends_with('h') ? 2 : 3;
    }
    // A store through DI: a prefix for ES, the opcode and ModR/M, the displacement, the value.
    const size_t open = target.find('[');
    std::string_view address = target.substr(open + 1, target.size() - open - 2);
    uint64_t bytes = 2;
    if (address.starts_with("es:")) {
        ++bytes;
        address.remove_prefix(3);
    }
    if (address != "di") {
        const long d = number(address.substr(2));  // the sign kept
        bytes += d >= -128 && d <= 127 ? 1u : 2u;
    }
    if (target.starts_with("byte")) {
        return bytes + 1;
    }
    if (target.starts_with("word")) {
        return bytes + 2;
    }
    if (target.starts_with("dword")) {
        return bytes + 1 + 4;  // and the operand-size prefix
    }
    return bytes;  // from a register
}

}  // namespace

uint64_t codeBytes(std::string_view code) {
    uint64_t bytes = 0;
    for (size_t end = code.find('\n'); end != std::string_view::npos; end = code.find('\n')) {
        bytes += instructionBytes(code.substr(0, end));
        code.remove_prefix(end + 1);
    }
    return bytes;
}

uint32_t compiledReach(uint16_t width, uint16_t height, bool planar) {
    if (height == 0 || width == 0) {
        return 0;
    }
    return planar ? (uint32_t{height} - 1) * 80 + 1 + (width + 3u) / 4
                  : (uint32_t{height} - 1) * kScreenWidth + width;
}

std::string compiledSprite(std::string_view label, const NumberedBlock& rows, bool cpu386) {
    if (!cpu386) {
        return std::string(label) + ":\n" + walkedStores(rows);
    }
    std::vector<Store> stores;
    for (size_t y = 0; y < rows.size(); ++y) {
        addRowStores(rows.line(y), static_cast<uint32_t>(y * kScreenWidth),
                     rows.transparentNumber(), cpu386, stores);
    }
    // Fills take AX, CX and the direction flag (kept as it was); the rest hold values.
    const bool fills = hasFills(stores);
    constexpr const char* kRegisters[] = {"ax", "bx", "cx", "dx"};
    constexpr const char* kBesideFills[] = {"bx", "dx"};
    std::map<uint32_t, const char*> registerOf;
    std::string code = std::string(label) + ":\n";
    if (fills) {
        code += "        pushf\n        cld\n";
    }
    code += loadRegisters(stores,
                          fills ? std::span<const char* const>(kBesideFills)
                                : std::span<const char* const>(kRegisters),
                          registerOf);
    code += storeLines(stores, registerOf);
    return code + (fills ? "        popf\n" : "") + "        ret\n";
}

std::string compiledPlanarSprite(std::string_view label, const NumberedBlock& rows, bool cpu386) {
    constexpr uint32_t kPlaneRow = 80;
    constexpr const char* kRegisters[] = {"bx", "cx"};  // AX and DX set the map mask
    constexpr const char* kBesideFills[] = {"bx"};      // and fills take AX and CX
    std::string code;
    for (uint32_t shift = 0; shift < 4; ++shift) {
        code += std::string(label) + std::to_string(shift) + ":\n        mov dx, 3C4h\n";
        std::vector<std::vector<Store>> byPlane(4);
        std::vector<uint32_t> rowOf(4, 0);
        std::vector<Store> all;
        for (size_t i = 0; i < rows.size(); ++i) {
            const uint32_t p = rows.plan().line(i).start.x;
            const uint32_t base = rowOf[p]++ * kPlaneRow + (p + shift) / 4;
            addRowStores(rows.line(i), base, rows.transparentNumber(), cpu386, byPlane[p]);
        }
        for (const auto& plane : byPlane) {
            all.insert(all.end(), plane.begin(), plane.end());
        }
        std::map<uint32_t, const char*> registerOf;
        const bool fills = hasFills(all);
        if (fills) {
            code += "        pushf\n        cld\n";
        }
        code += loadRegisters(all,
                              fills ? std::span<const char* const>(kBesideFills)
                                    : std::span<const char* const>(kRegisters),
                              registerOf);
        for (uint32_t p = 0; p < 4; ++p) {
            if (byPlane[p].empty()) {
                continue;
            }
            const uint32_t mask = 1u << ((p + shift) % 4);
            code += "        mov ax, " + assemblerHex(mask << 8 | 2, 4) +
                    "  ; map mask: VGA plane " + std::to_string((p + shift) % 4) +
                    "\n        out dx, ax\n";
            code += storeLines(byPlane[p], registerOf);
        }
        code += std::string(fills ? "        popf\n" : "") + "        ret\n";
    }
    code += std::string(label) + " dw ";
    for (uint32_t shift = 0; shift < 4; ++shift) {
        code += joined({shift == 0 ? "" : ",", label, std::to_string(shift)});
    }
    return code + "\n";
}

}  // namespace morvidex
