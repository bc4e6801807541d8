// Round trip through a real assembler: each include file, wrapped in a one-line source and
// assembled with nasm -f bin, must give exactly the palette, size and pixel bytes computed
// from the picture by the test itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "output/spelling/assembler_names.h"
#include "tests/reference_picture.h"
#include "tests/test_support.h"

namespace morvidex::test {
namespace {

bool haveNasm() {
    return std::system("nasm -v >/dev/null 2>&1") == 0;
}

// Converts `tga` as picture.tga (a label nasm accepts), assembles it and returns the bytes.
std::string assemble(const std::string& tga, const std::vector<std::string>& switches,
                     std::string& failure) {
    ScratchDir dir;
    writeFile(dir / "picture.tga", tga);
    std::vector<std::string> arguments = switches;
    arguments.push_back("picture.tga");
    const RunResult run = runMorvidex(dir.path(), arguments);
    if (run.status != 0) {
        failure = "morvidex failed: " + run.out;
        return "";
    }
    const Assembler& nasm = assemblers()[0];
    return assembleWith(nasm, dir.path(), includeLine(nasm, "picture.inc"), failure).value_or("");
}

void expectRoundTrip(const std::string& name, const std::string& tga, const Picture& picture,
                     unsigned offset = 1) {
    std::vector<std::string> switches;
    if (offset != 1) {
        switches.push_back("-a" + std::to_string(offset));
    }
    std::string failure;
    const std::string bytes = assemble(tga, switches, failure);
    ASSERT_EQ(failure, "") << name;
    EXPECT_TRUE(sameBytes(assembledBytes(picture, offset), bytes)) << name;
}

TEST(Assembler, NasmIsAvailable) {
    ASSERT_TRUE(haveNasm()) << "nasm is needed for the round-trip tests (scripts/test installs it)";
}

TEST(Assembler, SharedSamplesRoundTrip) {
    MORVIDEX_NEED_TGA_SUITE(suite);
    ASSERT_TRUE(haveNasm());
    int checked = 0;
    for (const auto& entry : fs::directory_iterator(suite / "conformance")) {
        if (entry.path().extension() != ".tga") {
            continue;
        }
        const std::string name = entry.path().stem().string();
        fs::path reference = suite / "expected" / (name + ".rgba");
        if (!fs::exists(reference)) {
            reference = suite / "expected" / "utc24.rgba";  // the same picture as utc24
        }
        const std::string tga = readFile(entry.path());
        expectRoundTrip(name, tga, pictureFromReference(tga, readFile(reference)));
        ++checked;
    }
    EXPECT_GT(checked, 0) << "no conformance files in " << suite;
}

TEST(Assembler, ExamplesAndGoldenCasesRoundTrip) {
    ASSERT_TRUE(haveNasm());
    std::vector<fs::path> files = {sourceDir() / "examples" / "arrow.tga"};
    for (const auto& entry : fs::directory_iterator(sourceDir() / "tests" / "cases")) {
        if (entry.path().extension() == ".tga" &&
            !fs::exists(fs::path(entry.path()).replace_extension(".out"))) {
            files.push_back(entry.path());
        }
    }
    for (const fs::path& file : files) {
        const std::string tga = readFile(file);
        const std::optional<Picture> picture = pictureFromRaw24(tga);
        ASSERT_TRUE(picture) << file;
        // A case's offset, where its arguments give one.
        const fs::path argsFile = fs::path(file).replace_extension(".args");
        const std::string args = fs::exists(argsFile) ? readFile(argsFile) : "";
        const unsigned offset =
            args.starts_with("-a") ? static_cast<unsigned>(std::stoul(args.substr(2))) : 1;
        expectRoundTrip(file.filename().string(), tga, *picture, offset);
    }
    EXPECT_GT(files.size(), 1u) << "no golden cases";
}

TEST(Assembler, GeneratedImagesRoundTrip) {
    ASSERT_TRUE(haveNasm());
    // Sizes and colour counts that cross the interesting limits, in both row orders, with
    // offsets that shift values up to the top of a byte.
    struct Case {
        uint16_t width, height;
        uint32_t colours;
        uint8_t descriptor;
        unsigned offset;
    };
    const std::vector<Case> cases = {
        {1, 1, 1, 0, 1},     {2, 1, 2, 0x20, 0},   {17, 9, 3, 0, 7},       {240, 4, 12, 0x20, 1},
        {64, 64, 255, 0, 1}, {300, 3, 40, 0, 200}, {16, 16, 256, 0x20, 0}, {45, 40, 200, 0, 56},
    };
    uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> palette;
        for (uint32_t i = 0; i < c.colours; ++i) {
            palette.push_back(next() & 0xFFFFFF);
        }
        std::vector<uint32_t> stored;
        for (size_t i = 0; i < size_t{c.width} * c.height; ++i) {
            stored.push_back(i % 4 == 0 ? 0 : palette[(i * 7 + next() % 3) % palette.size()]);
        }
        const std::string tga = tga24(c.width, c.height, c.descriptor, stored);
        const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) +
                                 " with " + std::to_string(c.colours) + " colours";
        expectRoundTrip(name, tga, *pictureFromRaw24(tga), c.offset);
    }
}

void appendWord(std::string& bytes, int value) {
    bytes.push_back(static_cast<char>(value & 0xFF));
    bytes.push_back(static_cast<char>((value >> 8) & 0xFF));
}

TEST(Assembler, EquatesAndChosenLabelsAssembleEverywhere) {
    struct Case {
        std::string name;
        std::string tga;
        unsigned offset;
        int colours;  // entries in the palette block
        int first;    // the number of its first entry
    };
    std::vector<uint32_t> many;  // 255 colours and black: the block leads with black
    for (uint32_t i = 1; i <= 256; ++i) {
        many.push_back(i == 256 ? 0 : i * 0x010101 % 0xFFFFFF + 0x000100);
    }
    const std::vector<Case> cases = {
        {"arrow", readFile(sourceDir() / "examples" / "arrow.tga"), 1, 12, 1},
        {"arrow at 16", readFile(sourceDir() / "examples" / "arrow.tga"), 16, 12, 16},
        {"255 colours", tga24(16, 16, 0x20, many), 1, 256, 0},
        {"255 colours at 0", tga24(16, 16, 0x20, many), 0, 256, -1},
        {"all black", tga24(3, 2, 0, {0, 0, 0, 0, 0, 0}), 1, 1, 0},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        writeFile(dir / "in.tga", c.tga);
        const RunResult run = runMorvidex(dir.path(), {"--equates", "--label=Sprite_1",
                                                       "-a" + std::to_string(c.offset), "in.tga"});
        ASSERT_EQ(run.status, 0) << c.name << ": " << run.out << run.err;
        const Picture picture = *pictureFromRaw24(c.tga);
        std::string expected = assembledBytes(picture, c.offset);
        for (int value : {int{picture.width}, int{picture.height}, c.colours, c.first}) {
            appendWord(expected, value);
        }
        for (const Assembler& assembler : assemblers()) {
            const std::string source =
                includeLine(assembler, "in.inc") +
                " dw Sprite_1_width, Sprite_1_height, Sprite_1_colours, Sprite_1_first\n";
            std::string failure;
            const auto bytes = assembleWith(assembler, dir.path(), source, failure);
            ASSERT_TRUE(bytes) << c.name << ": " << failure;
            EXPECT_TRUE(sameBytes(expected, *bytes)) << c.name << " with " << assembler.name;
        }
    }
}

// The example viewer assembles in NASM and YASM to the same program.
TEST(Assembler, TheViewerAssemblesInNasmAndYasm) {
    ScratchDir dir;
    fs::copy_file(sourceDir() / "examples" / "arrow.tga", dir / "arrow.tga");
    fs::copy_file(sourceDir() / "examples" / "view.asm", dir / "view.asm");
    ASSERT_EQ(
        runMorvidex(dir.path(), {"--equates", "--label=picture", "-o", "picture.inc", "arrow.tga"})
            .status,
        0);
    const std::string command = "cd '" + dir.path().string() +
                                "' && nasm -f bin view.asm -o nasm.com && "
                                "yasm -f bin view.asm -o yasm.com > yasm.log 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << readFile(dir / "yasm.log");
    EXPECT_TRUE(sameBytes(readFile(dir / "nasm.com"), readFile(dir / "yasm.com")));
}

// Every reserved word, used as the include uses a label and then referred to, is refused by
// at least one of the assemblers here, but for the words only MASM and TASM reserve; and
// ordinary names pass everywhere. So the table holds no word that needs no guarding.
TEST(Assembler, ReservedWordsAreRefusedAsLabels) {
    const std::set<std::string> onlyMasmAndTasm = {
        "esc",   "offset", "ends", "assume", "proc", "endp",  "group", "struct", "endm",
        "endif", "this",   "type", "length", "size", "width", "mask",  "record"};
    ScratchDir dir;
    auto acceptedEverywhere = [&](const std::string& word) {
        for (const Assembler& assembler : assemblers()) {
            std::string failure;
            if (!assembleWith(assembler, dir.path(), word + " dw 1,1\n dw " + word + "\n",
                              failure)) {
                return false;
            }
        }
        return true;
    };
    for (const ReservedWord& reserved : reservedWords()) {
        const std::string word(reserved.word);
        EXPECT_FALSE(isAssemblerName(word)) << word;
        EXPECT_NE(acceptedEverywhere(word), onlyMasmAndTasm.count(word) == 0) << word;
    }
    for (const std::string name : {"arrow", "Sprite_1", "_x", "font8x8", "movie", "axe"}) {
        EXPECT_TRUE(isAssemblerName(name)) << name;
        EXPECT_TRUE(acceptedEverywhere(name)) << name;
    }
}

}  // namespace
}  // namespace morvidex::test
