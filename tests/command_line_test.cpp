// The command line as users meet it: the real binary run in a scratch directory, with its
// standard output, exit status and the files left behind compared byte for byte.
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/output_name.h"
#include "tests/test_support.h"

namespace morvidex::test {
namespace {

const std::string kUsage =
    "SYNTAX: MORVIDEX [-a#] filename\r\n\r\n"
    "   -a add number to all numbers in sorted TGA output\r\n";

// A single red pixel: the palette number and the pixel value both show the index offset.
const std::string kRedPixel = tga24(1, 1, 0, {0xFF0000});

std::string redPixelInclude(const std::string& label, unsigned number) {
    const std::string n = std::to_string(number);
    return "; number of colours detected: 1\r\n\r\n" + label + "palette db 03fh,000h,000h ; " + n +
           "\r\n\r\n" + label + " dw 1,1 ; x,y size of icon\r\n db " + n + "\r\n";
}

TEST(CommandLine, WithoutInputNamePrintsUsageAndCreatesNothing) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, {"-a5"}, {"/a7", "-x"}}) {
        ScratchDir dir;
        const RunResult run = runMorvidex(dir.path(), arguments);
        EXPECT_TRUE(sameBytes(kUsage + "Error opening input file!", run.out));
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(snapshot(dir.path()).empty());
    }
}

TEST(CommandLine, HelpAndVersionComeFirst) {
    ScratchDir dir;
    RunResult run = runMorvidex(dir.path(), {"icon.tga", "--lable=x", "--help"});
    EXPECT_TRUE(run.out.starts_with(
        kUsage + "\r\nReads TGA and PNG images (a PNG by its signature).\r\n\r\nOptions:\r\n"))
        << run.out;
    for (const char* option :
         {"-a#", "--output=FILE", "--output-dir=DIR", "--label=NAME", "--equates",
          "--fatal-warnings", "--depfile=FILE", "--colours=N", "--dither=MODE",
          "--alpha-threshold=A", "--opaque-black", "--help", "--version"}) {
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
    }
    EXPECT_EQ(run.status, 0);
    run = runMorvidex(dir.path(), {"--version", "icon.tga"});
    EXPECT_TRUE(sameBytes("morvidex " MORVIDEX_VERSION "\n", run.out));
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(snapshot(dir.path()).empty());
}

TEST(CommandLine, InputThatCannotBeOpened) {
    ScratchDir dir;
    fs::create_directory(dir / "folder.tga");
    for (const char* name : {"nothere.tga", "folder.tga"}) {
        const RunResult run = runMorvidex(dir.path(), {name});
        EXPECT_TRUE(sameBytes("Error opening input file!", run.out)) << name;
        EXPECT_EQ(run.status, 1);
    }
    EXPECT_EQ(snapshot(dir.path()).size(), 1u);
}

TEST(CommandLine, IndexOffsetSwitch) {
    struct Case {
        std::vector<std::string> arguments;
        unsigned offset;
    };
    const std::vector<Case> cases = {
        {{"icon.tga"}, 1},
        {{"-a", "icon.tga"}, 0},
        {{"-a 5", "icon.tga"}, 0},  // a blank ends the value
        {{"-a5", "icon.tga"}, 5},
        {{"-a007", "icon.tga"}, 7},
        {{"-a1234", "icon.tga"}, 234},  // the last three digits count
        {{"-a300", "icon.tga"}, 44},    // modulo 256
        {{"-a255", "icon.tga"}, 255},
        {{"-A5", "icon.tga"}, 1},  // not the switch
        {{"/a7", "icon.tga"}, 7},
        {{"icon.tga", "/a7"}, 7},
        {{"-a3", "icon.tga", "/a7"}, 7},  // "/a" is looked for first
        {{"-x", "-a9", "icon.tga", "-a3"}, 9},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        writeFile(dir / "icon.tga", kRedPixel);
        const RunResult run = runMorvidex(dir.path(), c.arguments);
        const std::string context = ::testing::PrintToString(c.arguments);
        EXPECT_EQ(run.status, 0) << context;
        EXPECT_EQ(run.out, "") << context;
        EXPECT_TRUE(sameBytes(redPixelInclude("icon", c.offset), readFile(dir / "icon.inc")))
            << context;
    }
}

TEST(CommandLine, OffsetSwitchReadsOtherCharactersAsDigitGroups) {
    EXPECT_EQ(parseOffsetSwitch(""), 0);
    EXPECT_EQ(parseOffsetSwitch("12x4"), 214);   // x becomes X, group 0x21: 0x1214 gives 214
    EXPECT_EQ(parseOffsetSwitch("ff"), 165);     // F F: tens 15, ones 15
    EXPECT_EQ(parseOffsetSwitch("9/5"), 9);      // '/' is below '0' and ends the value
    EXPECT_EQ(parseOffsetSwitch("\xC8"), 91);    // byte 200: 200 - 48 - 7 = 0x91
    EXPECT_EQ(parseOffsetSwitch("99999"), 231);  // 999 mod 256
}

TEST(CommandLine, OutputNameAndLabel) {
    struct Case {
        std::string input;
        std::string output;
        std::string label;
    };
    const std::vector<Case> cases = {
        {"mouse.tga", "mouse.inc", "mouse"},
        {"pointers.tga", "pointers.inc", "pointers"},
        {"arrowhead.tga", "arrowhea.inc", "arrowhea"},
        {"a.b.tga", "a.inc", "a"},
        {"icon", "icon.inc", "icon"},
        {"my-art.tga", "my-art.inc", "my-art"},  // "-a" inside a name is not the switch
        {"art/icon.tga", "art/icon.inc", "icon"},
        {"art/sub/longername.tga", "art/sub/longerna.inc", "longerna"},
        {"./x.tga", "x.inc", "x"},
        {".hidden.tga", ".inc", ""},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        fs::create_directories((dir / c.input).parent_path());
        writeFile(dir / c.input, kRedPixel);
        auto expected = snapshot(dir.path());
        expected[fs::path(c.output).lexically_normal().string()] = redPixelInclude(c.label, 1);
        const RunResult run = runMorvidex(dir.path(), {c.input});
        EXPECT_EQ(run.status, 0) << c.input;
        EXPECT_TRUE(sameBytes(redPixelInclude(c.label, 1), readFile(dir / c.output))) << c.input;
        EXPECT_EQ(snapshot(dir.path()), expected) << c.input;
    }
}

TEST(CommandLine, AbsolutePathIsAFileNameAndOutputGoesBesideIt) {
    ScratchDir dir;
    ScratchDir elsewhere;
    writeFile(dir / "icon.tga", kRedPixel);
    const RunResult run = runMorvidex(elsewhere.path(), {(dir / "icon.tga").string(), "/a4"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(sameBytes(redPixelInclude("icon", 4), readFile(dir / "icon.inc")));
    EXPECT_TRUE(snapshot(elsewhere.path()).empty());
}

TEST(CommandLine, InputNamedLikeItsOutputIsReplaced) {
    ScratchDir dir;
    writeFile(dir / "mouse.inc", kRedPixel);
    const RunResult run = runMorvidex(dir.path(), {"mouse.inc"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(sameBytes(redPixelInclude("mouse", 1), readFile(dir / "mouse.inc")));
    EXPECT_EQ(snapshot(dir.path()).size(), 1u);
}

TEST(CommandLine, ReadOnlyInputIsConverted) {
    ScratchDir dir;
    writeFile(dir / "icon.tga", kRedPixel);
    fs::permissions(dir / "icon.tga", fs::perms::owner_read);
    const RunResult run = runMorvidex(dir.path(), {"icon.tga"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(sameBytes(redPixelInclude("icon", 1), readFile(dir / "icon.inc")));
}

TEST(CommandLine, OutputNameDerivationWithBackslashes) {
    const OutputName name = makeOutputName("art\\icon.tga");
    EXPECT_EQ(name.baseName, "icon");
    EXPECT_EQ(name.outputName, "art\\icon.inc");
    EXPECT_EQ(makeOutputName("..\\x.tga").outputName, "..\\x.inc");
}

}  // namespace
}  // namespace morvidex::test
