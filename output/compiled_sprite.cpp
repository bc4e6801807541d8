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

}  // namespace

uint32_t compiledReach(uint16_t width, uint16_t height) {
    return height == 0 || width == 0 ? 0 : (uint32_t{height} - 1) * kScreenWidth + width;
}

std::string compiledSprite(std::string_view label, std::span<const std::vector<uint16_t>> rows,
                           uint16_t transparent, bool cpu386) {
    std::vector<Store> stores;
    for (size_t y = 0; y < rows.size(); ++y) {
        const std::vector<uint16_t>& row = rows[y];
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
                stores.push_back({static_cast<uint32_t>(y * kScreenWidth + x), value, bytes});
                x += bytes;
            }
        }
    }
    // The word values stored three times or more, most often first, take the registers.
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
    constexpr const char* kRegisters[] = {"ax", "bx", "cx", "dx"};
    std::map<uint32_t, const char*> registerOf;
    std::string code = std::string(label) + ":\r\n";
    for (size_t i = 0; i < often.size() && i < 4; ++i) {
        registerOf[often[i].second] = kRegisters[i];
        code +=
            "        mov " + std::string(kRegisters[i]) + ", " + hex(often[i].second, 4) + "\r\n";
    }
    for (const Store& store : stores) {
        code += "        mov ";
        if (store.bytes == 2 && registerOf.count(store.value) != 0) {
            code += target(store.offset) + ", " + registerOf[store.value];
        } else {
            const char* size = store.bytes == 4 ? "dword " : store.bytes == 2 ? "word " : "byte ";
            code += size + target(store.offset) + ", " + hex(store.value, store.bytes * 2);
        }
        code += "\r\n";
    }
    return code + "        ret\r\n";
}

}  // namespace morvidex
