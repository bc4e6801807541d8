// The other spellings of an include, checked against the assembler's: a C header compiled by
// gcc and clang as C89, C99 and C++ into a program that writes its values, the raw bytes of
// --format=bin, and fasm's equates used before the include that defines them. Each is
// compared byte for byte with what nasm makes of the assembler include of the same picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace morvidex::test {
namespace {

struct Case {
    std::string name;  // the case in tests/cases, converted as pic.tga
    std::vector<std::string> options = {};
};

const std::vector<Case>& pictures() {
    static const std::vector<Case> cases = {
        {"test"},
        {"pal255"},
        {"pal254"},
        {"black"},
        {"nopixels"},
        {"onedigit"},
        {"offset0", {"-a0"}},
        {"threedig", {"-a100"}},
        {"pngrgb"},
        {"palgiven", {"--palette=p.pal"}},
    };
    return cases;
}

// Sets up the case's picture as pic.tga or pic.png (and its palette as p.pal) in `dir`; the
// picture's file name.
std::string setUp(const ScratchDir& dir, const Case& c) {
    const fs::path cases = sourceDir() / "tests" / "cases";
    const bool png = fs::exists(cases / (c.name + ".png"));
    const std::string picture = png ? "pic.png" : "pic.tga";
    fs::copy_file(cases / (c.name + (png ? ".png" : ".tga")), dir / picture);
    if (fs::exists(cases / (c.name + ".pal"))) {
        fs::copy_file(cases / (c.name + ".pal"), dir / "p.pal");
    }
    return picture;
}

bool run(const ScratchDir& dir, const std::string& command, std::string& log) {
    const std::string line = "cd '" + dir.path().string() + "' && (" + command + ") > log 2>&1";
    const bool ok = std::system(line.c_str()) == 0;
    log = readFile(dir / "log");
    return ok;
}

// What nasm makes of the equates, as words, then the include's data.
std::string assembledInclude(const ScratchDir& dir, const Case& c, const std::string& picture) {
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {"--equates", picture});
    EXPECT_EQ(runMorvidex(dir.path(), arguments).status, 0) << c.name;
    writeFile(dir / "wrap.asm",
              "dw pic_width, pic_height, pic_colours, pic_first\n%include \"pic.inc\"\n");
    std::string log;
    EXPECT_TRUE(run(dir, "nasm -w-number-overflow -f bin wrap.asm -o wrap.bin", log)) << log;
    return readFile(dir / "wrap.bin");
}

bool have(const char* command) {
    return std::system((std::string("command -v ") + command + " >/dev/null 2>&1").c_str()) == 0;
}

// The header, included by a program that writes the macros as words, the palette, the sizes
// as words and the pixels: the bytes nasm makes of the include and its equates.
TEST(Formats, TheCHeaderHoldsTheIncludesValues) {
    ASSERT_TRUE(have("gcc") && have("g++")) << "gcc and g++ are needed";
    const std::vector<std::string> compilers = {
        "gcc -std=c89 -pedantic -Wall -Wextra -Werror -x c",
        "gcc -std=c99 -pedantic -Wall -Wextra -Werror -x c",
        "g++ -std=c++11 -pedantic -Wall -Wextra -Werror -x c++",
        "clang -std=c89 -pedantic -Wall -Wextra -Werror -x c",
        "clang++ -std=c++11 -pedantic -Wall -Wextra -Werror -x c++",
    };
    const std::string program =
        "#include <stdio.h>\n#include \"pic.h\"\n"
        "static void word(long v) { putchar((int)(v & 255)); putchar((int)((v >> 8) & 255)); }\n"
        "int main(void) {\n"
        "    unsigned long i;\n"
        "    volatile unsigned long pixels = (unsigned long)pic_WIDTH * pic_HEIGHT;\n"
        "    word(pic_WIDTH); word(pic_HEIGHT); word(pic_COLOURS); word(pic_FIRST);\n"
        "    for (i = 0; i < sizeof pic_palette; ++i) putchar(pic_palette[i]);\n"
        "    word(pic_WIDTH); word(pic_HEIGHT);\n"
        "    for (i = 0; i < pixels; ++i) putchar(pic_pixels[i]);\n"
        "    return 0;\n}\n";
    for (const Case& c : pictures()) {
        ScratchDir dir;
        const std::string picture = setUp(dir, c);
        const std::string expected = assembledInclude(dir, c, picture);
        std::vector<std::string> arguments = c.options;
        arguments.insert(arguments.end(), {"--format=c", picture});
        const RunResult made = runMorvidex(dir.path(), arguments);
        ASSERT_EQ(made.status, 0) << c.name << made.out << made.err;
        writeFile(dir / "show.c", program);
        for (const std::string& compiler : compilers) {
            if (!have(compiler.substr(0, compiler.find(' ')).c_str())) {
                ADD_FAILURE() << compiler.substr(0, compiler.find(' ')) << " is needed";
                continue;
            }
            std::string log;
            ASSERT_TRUE(run(dir, compiler + " show.c -o show", log))
                << c.name << " with " << compiler << ":\n"
                << log;
            EXPECT_EQ(log, "") << c.name << " with " << compiler;
            ASSERT_TRUE(run(dir, "./show > shown.bin", log)) << log;
            EXPECT_TRUE(sameBytes(expected, readFile(dir / "shown.bin")))
                << c.name << " with " << compiler;
        }
    }
}

// --format=bin is what nasm makes of the include's size line and rows.
TEST(Formats, RawBytesAreTheIncludesDataAssembled) {
    for (const Case& c : pictures()) {
        ScratchDir dir;
        const std::string picture = setUp(dir, c);
        std::vector<std::string> arguments = c.options;
        arguments.insert(arguments.end(), {"--no-palette", picture});
        ASSERT_EQ(runMorvidex(dir.path(), arguments).status, 0) << c.name;
        writeFile(dir / "wrap.asm", "%include \"pic.inc\"\n");
        std::string log;
        ASSERT_TRUE(run(dir, "nasm -f bin wrap.asm -o wrap.bin", log)) << log;
        arguments = c.options;
        arguments.insert(arguments.end(), {"--format=bin", picture});
        const RunResult made = runMorvidex(dir.path(), arguments);
        ASSERT_EQ(made.status, 0) << c.name << made.out;
        EXPECT_TRUE(sameBytes(readFile(dir / "wrap.bin"), readFile(dir / "pic.bin"))) << c.name;
    }
    // Numbers above 255 cannot be bytes: the input is refused and nothing is written, in the
    // raw bytes as in the include.
    ScratchDir dir;
    fs::copy_file(sourceDir() / "tests" / "cases" / "oversize.tga", dir / "big.tga");
    const RunResult refused = runMorvidex(dir.path(), {"-a250", "--format=bin", "big.tga"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out,
              "The picture has 10 colours, numbered 250 to 259, but a byte holds numbers up to"
              " 255: reduce them with --colours=6, or map them onto a palette with"
              " --palette=FILE --nearest");
    EXPECT_FALSE(fs::exists(dir / "big.bin"));
}

// fasm knows an equ only after its line; its "=" in any order: the include can follow the
// code that uses its sizes, as the README's examples place it.
TEST(Formats, FasmEquatesResolveInAnyOrder) {
    ASSERT_TRUE(have("fasm")) << "fasm is needed";
    for (const Case& c : pictures()) {
        ScratchDir dir;
        const std::string picture = setUp(dir, c);
        const std::string expected = assembledInclude(dir, c, picture);
        std::vector<std::string> arguments = c.options;
        arguments.insert(arguments.end(), {"--equates", "--syntax=fasm", picture});
        ASSERT_EQ(runMorvidex(dir.path(), arguments).status, 0) << c.name;
        const Assembler& fasm = assemblers()[2];
        std::string failure;
        const auto bytes = assembleWith(
            fasm, dir.path(),
            "dw pic_width, pic_height, pic_colours, pic_first\n" + includeLine(fasm, "pic.inc"),
            failure);
        ASSERT_TRUE(bytes) << c.name << failure;
        EXPECT_TRUE(sameBytes(expected, *bytes)) << c.name;
    }
}

}  // namespace
}  // namespace morvidex::test
