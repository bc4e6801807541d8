// Packing: every block packs and unpacks back to its bytes, byte for byte, in each format; the
// packed sizes are the least the formats allow (checked against an exhaustive search on small
// blocks); damaged packed data is refused, never read or written past its end.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <bit>
#include <random>
#include <string>
#include <vector>

#include "pack/lzsa1.h"
#include "pack/pack_format.h"
#include "pack/rle.h"
#include "pack/zx0.h"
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
    // Copies at and past the farthest ZX0 offset (32,640), and across its first high part (128).
    for (const size_t back : {60300u, 32640u, 32641u, 128u, 129u}) {
        std::vector<uint8_t> far = noise(std::min<size_t>(back, 200), 256);
        far.insert(far.end(), back - far.size(), 0);
        far.insert(far.end(), far.begin(),
                   far.begin() + static_cast<ptrdiff_t>(std::min<size_t>(back, 200)));
        list.push_back({"a match " + std::to_string(back) + " back", far});
    }
    return list;
}

constexpr std::array kFormats = {PackFormat::Rle, PackFormat::Lzsa1, PackFormat::Zx0};

TEST(Pack, EveryBlockUnpacksToItsBytes) {
    for (const PackFormat format : kFormats) {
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

// The fewest bytes a ZX0 block of these bytes can take: from each place, in each state (the
// last offset, and whether literals or a match came last), every literal count, every match
// at the last offset and every match at every offset and length.
size_t fewestZx0(const std::vector<uint8_t>& bytes) {
    const size_t n = bytes.size();
    constexpr size_t kNone = SIZE_MAX;
    auto gamma = [](size_t value) { return 2 * static_cast<size_t>(std::bit_width(value)) - 1; };
    auto common = [&](size_t at, size_t offset) {
        size_t m = 0;
        while (at + m < n && bytes[at + m] == bytes[at + m - offset]) {
            ++m;
        }
        return m;
    };
    // afterMatch[i][o], afterLiterals[i][o]: the fewest bits for bytes[i..n) and the end.
    std::vector<std::vector<size_t>> afterMatch(n + 1, std::vector<size_t>(n + 1, kNone));
    std::vector<std::vector<size_t>> afterLiterals = afterMatch;
    auto least = [](size_t& best, size_t bits, size_t rest) {
        if (rest != kNone) {
            best = std::min(best, bits + rest);
        }
    };
    for (size_t i = n + 1; i-- > 1;) {
        for (size_t last = 1; last <= n; ++last) {
            size_t newOffset = i == n ? 18 : kNone;
            for (size_t o = 1; o <= i && i < n; ++o) {
                for (size_t m = 2; m <= common(i, o); ++m) {
                    least(newOffset, 1 + 7 + gamma((o - 1) / 128 + 1) + gamma(m - 1),
                          afterMatch[i + m][o]);
                }
            }
            size_t best = newOffset;
            for (size_t m = 1; last <= i && m <= common(i, last); ++m) {
                least(best, 1 + gamma(m), afterMatch[i + m][last]);
            }
            afterLiterals[i][last] = best;
            best = newOffset;
            for (size_t l = 1; i + l <= n; ++l) {
                least(best, 1 + gamma(l) + 8 * l, afterLiterals[i + l][last]);
            }
            afterMatch[i][last] = best;
        }
    }
    size_t best = kNone;
    for (size_t l = 1; l <= n; ++l) {
        least(best, gamma(l) + 8 * l, afterLiterals[l][1]);
    }
    return (best + 7) / 8;
}

TEST(Pack, PackedSizesAreTheLeastTheFormatsAllow) {
    size_t zx0 = 0, fewest = 0;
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
        // ZX0's parse weighs a few ways of arriving at each place, not all: its thorough
        // search is exact here, its quick one within a byte and 1 % in all.
        const size_t least = fewestZx0(bytes);
        EXPECT_EQ(packZx0(bytes, Zx0Search::Thorough).size(), least) << trial;
        const size_t quick = packZx0(bytes).size();
        EXPECT_LE(quick, least + 1) << trial;
        zx0 += quick;
        fewest += least;
    }
    EXPECT_LE(zx0 * 100, fewest * 101) << zx0 << " bytes against " << fewest;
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

// ZX0's bits gathered in bytes where the stream first needs one: "aaaa" is one literal and a
// match of 3 at the first last offset (1); "abcabc" three literals and a new offset of 3, its
// low byte holding the length code's first bit; both end in a high part of 256.
TEST(Pack, Zx0BlocksAreLaidOutAsTheFormatSays) {
    // 1 | 'a' | 0 011 | 1 (01)x8 1
    EXPECT_EQ(packZx0(std::vector<uint8_t>{'a', 'a', 'a', 'a'}),
              (std::vector<uint8_t>{0x9D, 'a', 0x55, 0x56}));
    // 011 | 'abc' | 1 1 | 0FAh (its bit 0: 0) 01 | 1 (01)x8 1
    EXPECT_EQ(packZx0(std::vector<uint8_t>{'a', 'b', 'c', 'a', 'b', 'c'}),
              (std::vector<uint8_t>{0x7B, 'a', 'b', 'c', 0xFA, 0x55, 0x55, 0x80}));
    // An offset past the first 128 takes a high part: 300 back is 2 ((299 / 128) + 1), its
    // low byte 127 - 299 % 128 = 84 shifted left.
    std::vector<uint8_t> far(300);
    std::minstd_rand random(3);
    for (uint8_t& b : far) {
        b = static_cast<uint8_t>(random());
    }
    far.insert(far.end(), far.begin(), far.begin() + 40);
    const std::vector<uint8_t> packed = packZx0(far);
    EXPECT_NE(std::find(packed.begin() + 300, packed.end(), 84 << 1 & 0xFF), packed.end());
    EXPECT_TRUE(unpackZx0(packed, 1000) == far);
    // Nothing packs to nothing, and unpacks to nothing.
    EXPECT_TRUE(packZx0({}).empty());
    EXPECT_TRUE(unpackZx0({}, 10) == std::vector<uint8_t>{});
}

TEST(Pack, DamagedDataIsRefused) {
    for (const PackFormat format : kFormats) {
        std::vector<uint8_t> bytes(3000);
        for (size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<uint8_t>(i % 17 < 9 ? i % 5 : i * 13);
        }
        const std::vector<uint8_t> packed = packBytes(format, bytes);
        // Every prefix lacks its end (in ZX0, no bytes are the empty block).
        for (size_t cut = format == PackFormat::Zx0 ? 1 : 0; cut < packed.size(); ++cut) {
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
    // "aaaa" in 3 bytes; "abcabc" with its offset made 4.
    EXPECT_FALSE(unpackZx0(std::vector<uint8_t>{0x9D, 'a', 0x55, 0x56}, 3)) << "past the bound";
    EXPECT_FALSE(unpackZx0(std::vector<uint8_t>{0x7B, 'a', 'b', 'c', 0xF8, 0x55, 0x55, 0x80}, 10))
        << "an offset of 4 after 3 bytes";
}

// The shipped 8086 unpackers, assembled alike by nasm, yasm and fasm, unpack a table of blocks
// in DOSBox to their bytes, SI left past the packed data and DI past what was written.
TEST(Pack, TheShippedUnpackersUnpackEveryBlockInDosbox) {
    ASSERT_EQ(std::system("command -v dosbox >/dev/null 2>&1"), 0) << "dosbox is needed";
    struct Unpacker {
        PackFormat format;
        const char* routine;
        size_t most;  // its size in bytes, at most
    };
    for (const Unpacker& unpacker :
         {Unpacker{PackFormat::Rle, "unrle", 21}, Unpacker{PackFormat::Lzsa1, "unlzsa1", 120},
          Unpacker{PackFormat::Lzsa1, "unlzsa1fast", 160},
          Unpacker{PackFormat::Zx0, "unzx0", 100}}) {
        ScratchDir dir;
        const std::string routine = std::string(unpacker.routine) + ".asm";
        fs::copy_file(sourceDir() / "examples" / routine, dir / routine);
        const auto assembled = assembledEveryWay(dir.path(), routine);
        for (const auto& [assembler, bytes] : assembled) {
            EXPECT_TRUE(sameBytes(assembled.front().second, bytes)) << routine << " " << assembler;
        }
        EXPECT_LE(assembled.front().second.size(), unpacker.most) << unpacker.routine;

        const std::string assemble = "cd '" + dir.path().string() + "' && nasm -f bin -I'" +
                                     (sourceDir() / "examples").string() +
                                     "/' -DUNPACK=" + unpacker.routine + " -DUNPACKER='\"" +
                                     unpacker.routine + ".asm\"' '" +
                                     (sourceDir() / "tests" / "asm" / "unpack_file.asm").string() +
                                     "' -o UNPACK.COM 2>nasm.log";
        ASSERT_EQ(std::system(assemble.c_str()), 0) << readFile(dir / "nasm.log");
        std::vector<Block> table;
        std::vector<std::string> commands;
        for (const Block& block : blocks()) {
            const std::vector<uint8_t> packed = packBytes(unpacker.format, block.bytes);
            if (packed.size() + 4 > 65535) {
                continue;  // more than one DOS read
            }
            if (block.bytes.empty() && unpacker.format == PackFormat::Zx0) {
                continue;  // no ZX0 block: not to be unpacked
            }
            const std::string n = std::to_string(table.size());
            std::string file(4, '\0');
            for (size_t i = 0; i < 4; ++i) {
                file[i] = static_cast<char>(block.bytes.size() >> (8 * i));
            }
            file.append(packed.begin(), packed.end());
            writeFile(dir / ("P" + n + ".BIN"), file);
            commands.insert(commands.end(),
                            {"copy P" + n + ".BIN PACKED.BIN", "UNPACK.COM",
                             "copy OUT.BIN O" + n + ".BIN", "copy END.BIN E" + n + ".BIN"});
            table.push_back(block);
            table.back().name += " (" + std::to_string(packed.size()) + " packed)";
        }
        ASSERT_GE(table.size(), 50u);
        // One batch file, which ends DOSBox itself (a batch file run from another does not
        // return to it).
        std::string batch;
        for (const std::string& command : commands) {
            batch += command + "\r\n";
        }
        batch += "exit\r\n";
        writeFile(dir / "RUN.BAT", batch);
        std::string failure;
        ASSERT_TRUE(runDosbox(dir.path(), {"RUN.BAT"}, failure)) << failure;
        for (size_t i = 0; i < table.size(); ++i) {
            const std::string n = std::to_string(i);
            const std::string& bytes = readFile(dir / ("O" + n + ".BIN"));
            EXPECT_TRUE(sameBytes(std::string(table[i].bytes.begin(), table[i].bytes.end()), bytes))
                << unpacker.routine << ", " << table[i].name;
            const std::string end = readFile(dir / ("E" + n + ".BIN"));
            ASSERT_EQ(end.size(), 4u) << table[i].name;
            const auto word = [&](size_t at) {
                return static_cast<size_t>(static_cast<uint8_t>(end[at]) |
                                           static_cast<uint8_t>(end[at + 1]) << 8);
            };
            const size_t packedSize = readFile(dir / ("P" + n + ".BIN")).size() - 4;
            EXPECT_EQ(word(0), 4 + packedSize) << unpacker.routine << ", " << table[i].name;
            EXPECT_EQ(word(2), table[i].bytes.size() % 65536)
                << unpacker.routine << ", " << table[i].name;
        }
    }
}

// The blocks of raw bytes (--format=bin): each block's data after its size words, found
// through the frame table where there are frames (each offset from the start).
std::vector<std::string> blocksOf(const std::string& bin, size_t frames) {
    std::vector<size_t> starts;
    if (frames == 0) {
        starts.push_back(0);
    }
    for (size_t k = 0; k < frames; ++k) {
        starts.push_back(static_cast<uint8_t>(bin[2 * k]) |
                         static_cast<size_t>(static_cast<uint8_t>(bin[2 * k + 1])) << 8);
    }
    std::vector<std::string> blocks;
    for (size_t k = 0; k < starts.size(); ++k) {
        const size_t end = k + 1 < starts.size() ? starts[k + 1] : bin.size();
        blocks.push_back(bin.substr(starts[k] + 4, end - starts[k] - 4));
    }
    return blocks;
}

// Through the converter: with --pack each block (a picture, each frame; rows, runs and planes)
// holds its bytes packed, which unpack to the bytes the block holds without it; the sizes
// given as equates and C macros are those of the data; the include assembles to the raw bytes
// in nasm, yasm and fasm.
TEST(Pack, PackedIncludesUnpackToTheBlocksTheyReplace) {
    std::vector<uint32_t> argb;
    std::minstd_rand random(9);
    for (int i = 0; i < 48 * 20; ++i) {
        argb.push_back(i % 48 < 3 ? 0
                                  : 0xFF000000u | static_cast<uint32_t>(random() % 5) * 0x304050u);
    }
    for (const auto& [format, name] : std::vector<std::pair<PackFormat, std::string>>{
             {PackFormat::Rle, "rle"}, {PackFormat::Lzsa1, "lzsa1"}, {PackFormat::Zx0, "zx0"}}) {
        for (const std::vector<std::string>& options : std::vector<std::vector<std::string>>{
                 {},
                 {"--sprite=runs"},
                 {"--planar"},
                 {"--planar", "--sprite=runs"},
                 {"--frames=16x10"},
                 {"--frames=16x10", "--sprite=runs", "--planar"}}) {
            ScratchDir dir;
            writeFile(dir / "pic.tga", tga32(48, 20, 0x20, argb));
            std::vector<std::string> plain = options;
            plain.insert(plain.end(), {"--format=bin", "-o", "plain.bin", "pic.tga"});
            std::vector<std::string> packed = plain;
            packed.insert(packed.begin(), "--pack=" + name);
            packed[packed.size() - 2] = "packed.bin";
            const std::string context = name + " " + ::testing::PrintToString(options);
            ASSERT_EQ(runMorvidex(dir.path(), plain).status, 0) << context;
            const RunResult run = runMorvidex(dir.path(), packed);
            ASSERT_EQ(run.status, 0) << context << run.out;
            const size_t frames = options.size() > 0 && options[0] == "--frames=16x10" ? 6 : 0;
            const std::vector<std::string> before = blocksOf(readFile(dir / "plain.bin"), frames);
            const std::vector<std::string> after = blocksOf(readFile(dir / "packed.bin"), frames);
            ASSERT_EQ(before.size(), after.size()) << context;
            for (size_t k = 0; k < before.size(); ++k) {
                const auto back = unpackBytes(format, asBytes(after[k]));
                ASSERT_TRUE(back) << context << " block " << k;
                EXPECT_TRUE(sameBytes(before[k], std::string(back->begin(), back->end())))
                    << context << " block " << k;
            }
            // The equates name the sizes; the include assembles to the raw bytes.
            std::vector<std::string> asm_ = packed;
            asm_.erase(asm_.begin() + 1 + static_cast<ptrdiff_t>(options.size()));  // --format
            asm_[asm_.size() - 2] = "packed.inc";
            asm_.insert(asm_.begin(), {"--equates", "--no-palette"});
            ASSERT_EQ(runMorvidex(dir.path(), asm_).status, 0) << context;
            const std::string include = readFile(dir / "packed.inc");
            const std::string stem = frames == 0 ? "packed" : "packed_0";  // named by the output
            EXPECT_NE(include.find(stem + "_packed equ " + std::to_string(after[0].size())),
                      std::string::npos)
                << context << include.substr(0, 400);
            EXPECT_NE(include.find(stem + "_unpacked equ " + std::to_string(before[0].size())),
                      std::string::npos)
                << context;
            for (const auto& [assembler, bytes] : assembledEveryWay(dir.path(), "packed.inc")) {
                EXPECT_TRUE(sameBytes(readFile(dir / "packed.bin"), bytes))
                    << context << " " << assembler;
            }
        }
    }
}

// A block past one segment is refused before anything is written, naming its size; compiled
// code is never packed.
TEST(Pack, WhatCannotBePackedIsRefused) {
    ScratchDir dir;
    writeFile(dir / "big.tga", tga24(330, 200, 0x20, std::vector<uint32_t>(330 * 200, 0x102030)));
    RunResult run = runMorvidex(dir.path(), {"--pack=rle", "big.tga"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              "The block big unpacks to 66000 bytes, more than the 65536 of one segment the "
              "unpackers work within");
    EXPECT_FALSE(fs::exists(dir / "big.inc"));
    run = runMorvidex(dir.path(), {"--pack=lzsa1", "--sprite=compiled", "big.tga"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("option '--pack' goes with rows and runs only (compiled code is not "
                           "packed)"),
              std::string::npos)
        << run.err;
    run = runMorvidex(dir.path(), {"--pack=zip", "big.tga"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("option '--pack': 'zip' is not rle, lzsa1 or zx0"), std::string::npos)
        << run.err;
}

// The C unpackers for the build side (examples/unrle.c, unlzsa1.c, unzx0.c), compiled as C89 with
// every warning, unpack every block to its bytes and refuse each block cut short.
TEST(Pack, TheCUnpackersUnpackEveryBlock) {
    ScratchDir dir;
    const fs::path examples = sourceDir() / "examples";
    const std::string compile = "cd '" + dir.path().string() +
                                "' && cc -std=c89 -Wall -Wextra -pedantic -Werror -O2 -o unpack '" +
                                (sourceDir() / "tests" / "c" / "unpack_file.c").string() + "' '" +
                                (examples / "unrle.c").string() + "' '" +
                                (examples / "unlzsa1.c").string() + "' '" +
                                (examples / "unzx0.c").string() + "' 2>cc.log";
    ASSERT_EQ(std::system(compile.c_str()), 0) << readFile(dir / "cc.log");
    for (const auto& [format, name] : std::vector<std::pair<PackFormat, std::string>>{
             {PackFormat::Rle, "rle"}, {PackFormat::Lzsa1, "lzsa1"}, {PackFormat::Zx0, "zx0"}}) {
        for (const Block& block : blocks()) {
            const std::vector<uint8_t> packed = packBytes(format, block.bytes);
            writeFile(dir / "packed", std::string(packed.begin(), packed.end()));
            const std::string run =
                "cd '" + dir.path().string() + "' && ./unpack " + name + " packed out";
            ASSERT_EQ(std::system(run.c_str()), 0) << name << ", " << block.name;
            EXPECT_TRUE(sameBytes(std::string(block.bytes.begin(), block.bytes.end()),
                                  readFile(dir / "out")))
                << name << ", " << block.name;
            if (packed.empty()) {
                continue;  // ZX0's empty block: nothing to cut
            }
            writeFile(dir / "packed", std::string(packed.begin(), packed.end() - 1));
            const int status = std::system(run.c_str());
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1)
                << name << ", " << block.name << " cut short";
        }
    }
}

}  // namespace
}  // namespace morvidex::test
