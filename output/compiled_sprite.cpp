// Generating a sprite's drawing code.
#include "output/compiled_sprite.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace morvidex {

namespace {

constexpr uint32_t kScreenWidth = 320;

// One store: `bytes` pixels (1, 2 or 4) of `value` (little-endian) at `offset`.
struct Store {
    uint32_t offset;
    uint32_t value;
    uint8_t bytes;
};

std::string hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0%0*Xh", digits, value);
    return text;
}

// [es:di+offset], or [es:di] at 0.
std::string target(uint32_t offset) {
    return offset == 0 ? "[es:di]" : "[es:di+" + std::to_string(offset) + "]";
}

// The stores of one row of pixel numbers whose first pixel lands at `base`.
void addRowStores(const std::vector<uint16_t>& row, uint32_t base, uint16_t transparent,
                  bool cpu386, std::vector<Store>& stores) {
    for (size_t x = 0; x < row.size();) {
        if (row[x] == transparent) {
            ++x;
            continue;
        }
        size_t end = x;
        while (end < row.size() && row[end] != transparent) {
            ++end;
        }
        // The span from x to end: dwords (386), then words, then a last byte.
        while (x < end) {
            const size_t left = end - x;
            const uint8_t bytes = cpu386 && left >= 4 ? 4 : left >= 2 ? 2 : 1;
            uint32_t value = 0;
            for (uint8_t i = 0; i < bytes; ++i) {
                value |= uint32_t{static_cast<uint8_t>(row[x + i])} << (8 * i);
            }
            stores.push_back({static_cast<uint32_t>(base + x), value, bytes});
            x += bytes;
        }
    }
}

// The stores as lines, those of a value a register holds from there.
std::string storeLines(const std::vector<Store>& stores,
                       const std::map<uint32_t, const char*>& registerOf) {
    std::string code;
    for (const Store& store : stores) {
        code += "        mov ";
        const auto held = registerOf.find(store.value);
        if (store.bytes == 2 && held != registerOf.end()) {
            code += target(store.offset) + ", " + held->second;
        } else {
            const char* size = store.bytes == 4 ? "dword " : store.bytes == 2 ? "word " : "byte ";
            code += size + target(store.offset) + ", " + hex(store.value, store.bytes * 2);
        }
        code += "\r\n";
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
        code +=
            "        mov " + std::string(registers[i]) + ", " + hex(often[i].second, 4) + "\r\n";
    }
    return code;
}

}  // namespace

uint32_t compiledReach(uint16_t width, uint16_t height) {
    return height == 0 || width == 0 ? 0 : (uint32_t{height} - 1) * kScreenWidth + width;
}

std::string compiledSprite(std::string_view label, std::span<const std::vector<uint16_t>> rows,
                           uint16_t transparent, bool cpu386) {
    std::vector<Store> stores;
    for (size_t y = 0; y < rows.size(); ++y) {
        addRowStores(rows[y], static_cast<uint32_t>(y * kScreenWidth), transparent, cpu386, stores);
    }
    constexpr const char* kRegisters[] = {"ax", "bx", "cx", "dx"};
    std::map<uint32_t, const char*> registerOf;
    std::string code = std::string(label) + ":\r\n";
    code += loadRegisters(stores, kRegisters, registerOf);
    return code + storeLines(stores, registerOf) + "        ret\r\n";
}

std::string compiledPlanarSprite(std::string_view label,
                                 std::span<const std::vector<uint16_t>> rows,
                                 std::span<const uint8_t> planes, uint16_t transparent,
                                 bool cpu386) {
    constexpr uint32_t kPlaneRow = 80;
    constexpr const char* kRegisters[] = {"bx", "cx"};  // AX and DX set the map mask
    std::string code;
    for (uint32_t shift = 0; shift < 4; ++shift) {
        code += std::string(label) + std::to_string(shift) + ":\r\n        mov dx, 3C4h\r\n";
        std::vector<std::vector<Store>> byPlane(4);
        std::vector<uint32_t> rowOf(4, 0);
        std::vector<Store> all;
        for (size_t i = 0; i < rows.size(); ++i) {
            const uint32_t p = planes[i];
            const uint32_t base = rowOf[p]++ * kPlaneRow + (p + shift) / 4;
            addRowStores(rows[i], base, transparent, cpu386, byPlane[p]);
        }
        for (const auto& plane : byPlane) {
            all.insert(all.end(), plane.begin(), plane.end());
        }
        std::map<uint32_t, const char*> registerOf;
        code += loadRegisters(all, kRegisters, registerOf);
        for (uint32_t p = 0; p < 4; ++p) {
            if (byPlane[p].empty()) {
                continue;
            }
            const uint32_t mask = 1u << ((p + shift) % 4);
            code += "        mov ax, " + hex(mask << 8 | 2, 4) + "  ; map mask: VGA plane " +
                    std::to_string((p + shift) % 4) + "\r\n        out dx, ax\r\n";
            code += storeLines(byPlane[p], registerOf);
        }
        code += "        ret\r\n";
    }
    code += std::string(label) + " dw ";
    for (uint32_t shift = 0; shift < 4; ++shift) {
        code += (shift == 0 ? "" : ",") + std::string(label) + std::to_string(shift);
    }
    return code + "\r\n";
}

}  // namespace morvidex
