// The colour table: what enters it, in which order, and where each colour is found.
#include "image/colour_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace morvidex {
namespace {

// Pixels in stored order from 0xRRGGBB colours.
std::vector<uint8_t> pixelsOf(const std::vector<uint32_t>& rgb) {
    // Red, green and blue leave here in the order blue, green, red, and bits above 24 are dropped.
    // 0xFF0000 becomes the bytes 00 00 FF, which the table is expected to hold as the key
    // 0xFF000000: the colour shifted left by 8.
    std::vector<uint8_t> bytes;
    for (uint32_t c : rgb) {
        bytes.push_back(static_cast<uint8_t>(c));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
        bytes.push_back(static_cast<uint8_t>(c >> 16));
    }
    return bytes;
}

// Copies the keys out, so that gtest can compare and print them as a plain vector.
std::vector<ColourKey> keysOf(const ColourTable& table) {
    return {table.keys().begin(), table.keys().end()};
}

TEST(ColourTable, CollectsDistinctNonBlackColours) {
    const uint32_t red = 0xFF0000, green = 0x00FF00, blue = 0x0000FF;
    struct Case {
        const char* name;
        std::vector<uint32_t> pixels;
        std::vector<ColourKey> found;
        std::vector<ColourKey> sorted;
    };
    // Each case gives the keys in order of first appearance and then after sortColours(), which
    // reorders them only when there are more than two. Black pixels yield no key.
    const std::vector<Case> cases = {
        {"all black", {0, 0, 0}, {}, {}},
        {"red green blue red",
         {red, green, blue, red},
         {0xFF000000, 0x00FF0000, 0x0000FF00},
         {0x0000FF00, 0x00FF0000, 0xFF000000}},
        {"two colours keep found order",
         {0, red, blue, red},
         {0xFF000000, 0x0000FF00},
         {0xFF000000, 0x0000FF00}},
        {"one colour", {0, blue, 0}, {0x0000FF00}, {0x0000FF00}},
        {"low-bit neighbours",
         {0x800000, 0x810000, 0x800000},
         {0x80000000, 0x81000000},
         {0x80000000, 0x81000000}},
    };
    for (const Case& c : cases) {
        ColourTable table;
        table.collectColours(pixelsOf(c.pixels));
        EXPECT_EQ(keysOf(table), c.found) << c.name;
        table.sortColours();
        EXPECT_EQ(keysOf(table), c.sorted) << c.name;
        // Lookups must follow the sort: a key is found at its present position, not at the one it
        // was collected in.
        for (uint16_t p = 0; p < table.count(); ++p) {
            EXPECT_EQ(table.findColour(table.key(p)), p) << c.name;
        }
        EXPECT_EQ(table.findColour(0x12345600), std::nullopt) << c.name;
    }
}

TEST(ColourTable, StopsAt999Colours) {
    std::vector<uint32_t> pixels;
    for (uint32_t i = 1; i <= 1000; ++i) {
        // The multiplier is odd, so the products stay distinct even when cut to 24 bits: 1000
        // different colours, none of them black.
        pixels.push_back(i * 0x010203);
    }
    pixels.push_back(0);
    ColourTable table;
    table.collectColours(pixelsOf(pixels));
    EXPECT_EQ(table.count(), 999);
    table.sortColours();
    // The shift drops the same high bits as pixelsOf does: 1000 * 0x010203 is 0x03EFDBB8, stored
    // as the pixel 0xEFDBB8 and looked up as 0xEFDBB800.
    const ColourKey thousandth = (1000 * 0x010203u) << 8;
    EXPECT_EQ(table.findColour(thousandth), std::nullopt);
    EXPECT_TRUE(std::is_sorted(table.keys().begin(), table.keys().end()));
    EXPECT_EQ(table.findColour((999 * 0x010203u) << 8).has_value(), true);
}

// The simple linear table, as a reference for the indexed one.
struct LinearTable {
    std::vector<ColourKey> keys;

    void collect(const std::vector<uint8_t>& bytes) {
        // A full table ends the scan, so later colours are left out however often they occur.
        for (size_t i = 0; i + 3 <= bytes.size() && keys.size() < kMaxColours; i += 3) {
            const ColourKey key = keyOf(&bytes[i]);
            if (key != 0 && std::find(keys.begin(), keys.end(), key) == keys.end()) {
                keys.push_back(key);
            }
        }
    }
};

TEST(ColourTable, AgreesWithALinearTableOnRandomImages) {
    // The fixed seed makes a failure repeatable.
    std::mt19937 random(7);
    for (uint32_t colours : {2u, 3u, 12u, 255u, 998u, 999u, 1000u, 5000u}) {
        // A palette of colours close together, so that hash slots collide, drawn in runs.
        std::vector<uint32_t> palette;
        for (uint32_t i = 0; i < colours; ++i) {
            // Every fourth entry is black, so 3 entries leave two keys, the largest table that
            // keeps its found order. The multiple of 0x100000 sets bits the mask leaves clear.
            palette.push_back(i % 4 == 0 ? 0 : (random() & 0x0F0F0F) | 0x100000 * (i % 7));
        }
        std::vector<uint32_t> rgb;
        while (rgb.size() < 40000) {
            rgb.insert(rgb.end(), 1 + random() % 6, palette[random() % palette.size()]);
        }
        const std::vector<uint8_t> bytes = pixelsOf(rgb);
        ColourTable table;
        table.collectColours(bytes);
        LinearTable reference;
        reference.collect(bytes);
        ASSERT_EQ(keysOf(table), reference.keys) << colours;
        table.sortColours();
        // Mirrors the rule of sortColours(): one or two keys stay as found.
        if (reference.keys.size() > 2) {
            std::sort(reference.keys.begin(), reference.keys.end());
        }
        ASSERT_EQ(keysOf(table), reference.keys) << colours;
        for (size_t i = 0; i < bytes.size(); i += 3) {
            const ColourKey key = keyOf(&bytes[i]);
            const auto at = std::find(reference.keys.begin(), reference.keys.end(), key);
            const std::optional<uint16_t> expected =
                at == reference.keys.end()
                    ? std::nullopt
                    : std::optional<uint16_t>(static_cast<uint16_t>(at - reference.keys.begin()));
            // Black has no key in the table, so only other colours are looked up; those that came
            // after the table was full must give nullopt.
            if (key != 0) {
                ASSERT_EQ(table.findColour(key), expected) << colours << " at pixel " << i / 3;
            }
        }
    }
}

}  // namespace
}  // namespace morvidex
