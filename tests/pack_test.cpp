// Packing: every block packs and unpacks back to its bytes, byte for byte, in each format; the
// packed sizes are the least the formats allow (checked against an exhaustive search on small
// blocks); damaged packed data is refused, never read or written past its end.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "pack/lzsa1.h"
#include "pack/pack_format.h"
#include "pack/rle.h"
#include "tests/test_support.h"

namespace morvidex::test {
namespace {

struct Block {
    std::string name;
    std::vector<uint8_t> bytes;
};

// Blocks at the formats' edges: empty, one byte, all one value, random, runs and copies of
// every length near each format's limits, a 64 KiB block.
std::vector<Block> blocks() {
    std::minstd_rand random(11);
    auto noise = [&](size_t size, unsigned values) {
        std::vector<uint8_t> bytes(size);
        for (uint8_t& b : bytes) {
            b = static_cast<uint8_t>(random() % values);
        }
        return bytes;
    };
    std::vector<Block> list = {
        {"empty", {}},
        {"one byte", {7}},
        {"64 KiB of one value", std::vector<uint8_t>(65536, 3)},
        {"64 KiB of noise", noise(65536, 256)},
        {"pixel art: few values in runs", {}},
    };
    for (int i = 0; i < 4000; ++i) {
        list.back().bytes.insert(list.back().bytes.end(), 1 + random() % 9,
                                 static_cast<uint8_t>(random() % 6));
    }
    for (size_t length : {1u, 2u, 3u, 6u, 7u, 8u, 17u, 18u, 19u, 127u, 128u, 129u, 255u, 256u, 257u,
                          511u, 512u, 513u, 1000u}) {
        // A run of the length between noise, a copy of noise of the length, and literals of
        // the length between two matches.
        std::vector<uint8_t> run = noise(20, 256);
        run.insert(run.end(), length, 9);
        const std::vector<uint8_t> tail = noise(20, 256);
        run.insert(run.end(), tail.begin(), tail.end());
        list.push_back({"a run of " + std::to_string(length), run});
        std::vector<uint8_t> copy = noise(length, 256);
        const std::vector<uint8_t> again = copy;
        copy.insert(copy.end(), 300, 1);
        copy.insert(copy.end(), again.begin(), again.end());
        list.push_back({"a copy of " + std::to_string(length) + " bytes, 300 on", copy});
        std::vector<uint8_t> literals(40, 5);
        const std::vector<uint8_t> middle = noise(length, 256);
        literals.insert(literals.end(), middle.begin(), middle.end());
        literals.insert(literals.end(), 40, 5);
        list.push_back({"literals of " + std::to_string(length), literals});
    }
    std::vector<uint8_t> far = noise(300, 256);
    far.insert(far.end(), 60000, 0);
    far.insert(far.end(), far.begin(), far.begin() + 300);
    list.push_back({"a match 60300 back", far});
    return list;
}

TEST(Pack, EveryBlockUnpacksToItsBytes) {
    for (const PackFormat format : {PackFormat::Rle, PackFormat::Lzsa1}) {
        for (const Block& block : blocks()) {
            const std::vector<uint8_t> packed = packBytes(format, block.bytes);
            const auto back = unpackBytes(format, packed);
            ASSERT_TRUE(back) << block.name;
            EXPECT_TRUE(*back == block.bytes)
                << block.name << ": " << back->size() << " bytes of " << block.bytes.size();
        }
    }
}

// The fewest bytes an RLE packing of these bytes can take, by trying every split.
size_t fewestRle(const std::vector<uint8_t>& bytes) {
    std::vector<size_t> after(bytes.size() + 1, SIZE_MAX);
    after[bytes.size()] = 1;
    for (size_t from = bytes.size(); from-- > 0;) {
        for (size_t l = 1; l <= 127 && from + l <= bytes.size(); ++l) {
            after[from] = std::min(after[from], 1 + l + after[from + l]);
        }
        for (size_t r = 1;
             r <= 128 && from + r <= bytes.size() && bytes[from + r - 1] == bytes[from]; ++r) {
            after[from] = std::min(after[from], 2 + after[from + r]);
        }
    }
    return after[0];
}

// The fewest bytes an LZSA1 block of these bytes can take: every command at every place, each
// match at every offset and length (small blocks, so lengths need no band past 255).
size_t fewestLzsa1(const std::vector<uint8_t>& bytes) {
    const size_t n = bytes.size();
    // after[i]: the fewest bytes for bytes[i..n) as whole commands, the end included.
    std::vector<size_t> after(n + 1, SIZE_MAX);
    for (size_t i = n + 1; i-- > 0;) {
        for (size_t k = i; k <= n; ++k) {  // literals bytes[i..k)
            const size_t l = k - i;
            const size_t head = 1 + (l < 7 ? 0 : 1) + l;
            if (k == n) {
                after[i] = std::min(after[i], head + 4);
                continue;
            }
            for (size_t d = 1; d <= k; ++d) {
                for (size_t m = 1; k + m <= n && bytes[k + m - 1] == bytes[k + m - 1 - d]; ++m) {
                    if (m >= 3 && after[k + m] != SIZE_MAX) {
                        after[i] = std::min(
                            after[i], head + (d <= 256 ? 1 : 2) + (m < 18 ? 0 : 1) + after[k + m]);
                    }
                }
            }
        }
    }
    return after[0];
}

TEST(Pack, PackedSizesAreTheLeastTheFormatsAllow) {
    std::minstd_rand random(5);
    for (int trial = 0; trial < 80; ++trial) {
        // Short runs of three values, and (a quarter of the trials) longer blocks with runs
        // past a match length's first band.
        const bool longer = trial % 4 == 3;
        std::vector<uint8_t> bytes;
        const size_t size = 1 + random() % (longer ? 90 : 40);
        while (bytes.size() < size) {
            bytes.insert(bytes.end(), 1 + random() % (longer ? 30 : 5),
                         static_cast<uint8_t>(random() % 3));
        }
        bytes.resize(size);
        EXPECT_EQ(packRle(bytes).size(), fewestRle(bytes)) << trial;
        EXPECT_EQ(packLzsa1(bytes).size(), fewestLzsa1(bytes)) << trial;
    }
}

// The format's own examples: a literals' length of 206 is 7 and 199, one of 499 is 7, 250 and
// 243; a match of 10 bytes is 7 in the token; the end is offset 0, 238, 0, 0.
TEST(Pack, Lzsa1BlocksAreLaidOutAsTheFormatSays) {
    std::vector<uint8_t> abc = {'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c', 'a'};
    // "abc" then a match one offset of 3 back for 10 bytes, then the end.
    EXPECT_EQ(packLzsa1(abc),
              (std::vector<uint8_t>{0x37, 'a', 'b', 'c', 0xFD, 0x0F, 0x00, 238, 0, 0}));
    for (const auto& [length, extra] : std::vector<std::pair<size_t, std::vector<uint8_t>>>{
             {206, {199}}, {499, {250, 243}}, {1024, {249, 0, 4}}}) {
        // Noise with no three bytes repeated, so that the block is one command of literals.
        std::vector<uint8_t> packed;
        for (unsigned seed = 1; packed.size() != 1 + extra.size() + length + 4; ++seed) {
            std::minstd_rand random(seed);
            std::vector<uint8_t> noise(length);
            for (uint8_t& b : noise) {
                b = static_cast<uint8_t>(random());
            }
            packed = packLzsa1(noise);
        }
        EXPECT_EQ(packed[0], 0x7F) << length;
        EXPECT_TRUE(std::equal(extra.begin(), extra.end(), packed.begin() + 1)) << length;
        const std::vector<uint8_t> end = {0, 238, 0, 0};
        EXPECT_TRUE(std::equal(end.begin(), end.end(), packed.end() - 4)) << length;
    }
}

TEST(Pack, DamagedDataIsRefused) {
    for (const PackFormat format : {PackFormat::Rle, PackFormat::Lzsa1}) {
        std::vector<uint8_t> bytes(3000);
        for (size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<uint8_t>(i % 17 < 9 ? i % 5 : i * 13);
        }
        const std::vector<uint8_t> packed = packBytes(format, bytes);
        // Every prefix lacks its end.
        for (size_t cut = 0; cut < packed.size(); ++cut) {
            EXPECT_FALSE(unpackBytes(format, std::span(packed).first(cut))) << cut;
        }
        // Every byte changed: refused, or unpacked within the bound (the sanitizers watch).
        for (size_t at = 0; at < packed.size(); ++at) {
            std::vector<uint8_t> damaged = packed;
            damaged[at] ^= 0x5A;
            if (const auto back = unpackBytes(format, damaged, 4096)) {
                EXPECT_LE(back->size(), 4096u);
            }
        }
        EXPECT_FALSE(unpackBytes(format, packed, bytes.size() - 1)) << "past the bound";
    }
    // An offset reaching before the data.
    EXPECT_FALSE(unpackLzsa1(std::vector<uint8_t>{0x10, 'x', 0xFD, 0x0F, 0, 238, 0, 0}, 100));
}

}  // namespace
}  // namespace morvidex::test
