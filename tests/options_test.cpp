// The options a build system drives: their grammar and refusals, several inputs, outputs
// chosen by name or folder or sent to standard output, labels, --fatal-warnings, depfiles
// and the warning for colours the VGA cannot tell apart.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace morvidex::test {
namespace {

// A one-pixel picture whose pixel is given as RRGGBB. Its expected palette line is kRedLine, so a
// test that changes this colour must change that line with it.
const std::string kRed = tga24(1, 1, 0, {0xFF0000});
const std::string kBlue = tga24(1, 1, 0, {0x0000FF});

// Builds the complete text expected for a one-pixel picture, to be compared byte for byte, so the
// CRLF line ends, the blank lines and the leading spaces all count. The label goes in twice, once
// joined to "palette" and once before dw. The pixel is 1 because 0 stands for transparent and the
// first colour takes number 1 by default.
std::string onePixelInclude(const std::string& label, const std::string& colour) {
    return "; number of colours detected: 1\r\n\r\n" + label + "palette db " + colour +
           " ; 1\r\n\r\n" + label + " dw 1,1 ; x,y size of icon\r\n db 1\r\n";
}
// VGA palette values have six bits, so a channel of 0xFF becomes 0xFF >> 2 = 63, written 03fh.
const std::string kRedLine = "03fh,000h,000h";
const std::string kBlueLine = "000h,000h,03fh";

// Runs in a directory holding red.tga, blue.tga and an empty folder out/.
RunResult runWithSprites(ScratchDir& dir, const std::vector<std::string>& arguments) {
    // Both pictures are written afresh on each call, so a test may call this again in the same
    // directory after a run has replaced red.tga.
    writeFile(dir / "red.tga", kRed);
    writeFile(dir / "blue.tga", kBlue);
    // When out/ is there already, create_directory returns false and does not throw, which lets
    // several runs share one directory.
    fs::create_directory(dir / "out");
    return runMorvidex(dir.path(), arguments);
}

// Each row is one command line with a fault in its options or file names. The program must answer
// with status 2, the row's message and the hint about --help, and must leave the directory as it
// found it. Status 2 marks a refused command line; an input that fails while being converted gives
// 1 in the tests further down.
TEST(Options, RefusedCommandLinesCreateNothing) {
    struct Case {
        std::vector<std::string> arguments;
        std::string error;  // the first line on standard error
    };
    // Several rows name files that are not in the directory, such as p.pal and f.json, yet expect
    // a message about the options, so these checks come before such files are opened. The limits
    // for --colours count the numbers left: 200 to 255 are 56 numbers, so 57 colours are one too
    // many; 2 to 255 are 254; 1 to 255 without 9 are 254 again. Rows such as './o.inc' against
    // 'o.inc' and 'out/../x.d' against 'x.d' need paths compared by the file they reach, not by
    // their spelling.
    const std::vector<Case> cases = {
        {{"--lable=x", "red.tga"}, "unrecognized option '--lable=x'"},
        {{"red.tga", "--output"}, "option '--output' needs a value"},
        {{"red.tga", "-o"}, "option '-o' needs a value"},
        {{"--output=", "red.tga"}, "option '--output' needs a value that is not empty"},
        {{"--equates=yes", "red.tga"}, "option '--equates' doesn't allow a value"},
        {{"--label=1up", "red.tga"},
         "option '--label': '1up' is not a name every assembler accepts (letters, digits and _,"
         " not starting with a digit, not a register, instruction or directive)"},
        {{"--label", "MOV", "red.tga"},
         "option '--label': 'MOV' is not a name every assembler accepts (letters, digits and _,"
         " not starting with a digit, not a register, instruction or directive)"},
        {{"--label=", "red.tga"},
         "option '--label': '' is not a name every assembler accepts (letters, digits and _,"
         " not starting with a digit, not a register, instruction or directive)"},
        {{"-o", "x.inc", "red.tga", "blue.tga"}, "option '--output' takes one input, not 2"},
        {{"--label=x", "red.tga", "blue.tga"}, "option '--label' takes one input, not 2"},
        {{"--frame-count=2", "red.tga"}, "option '--frame-count' needs '--frames'"},
        {{"--phony-targets", "red.tga"}, "option '--phony-targets' needs '--depfile'"},
        {{"--untrim", "red.tga"}, "option '--untrim' needs '--frames-from'"},
        {{"--tiles=8x8", "--frames=8x8", "red.tga"},
         "options '--tiles' and '--frames' cannot go together"},
        {{"--tiles=8x8", "--frames-from=f.json", "red.tga"},
         "options '--tiles' and '--frames-from' cannot go together"},
        {{"--tiles=65x8", "red.tga"},
         "option '--tiles': '65x8' is not a size WxH of two numbers from 1 to 64"},
        {{"--tiles=8", "red.tga"},
         "option '--tiles': '8' is not a size WxH of two numbers from 1 to 64"},
        {{"--tile-flips=h", "red.tga"}, "option '--tile-flips' needs '--tiles'"},
        {{"--tiles=8x8", "--tile-flips=d", "red.tga"},
         "option '--tile-flips': 'd' is not h, v or hv"},
        {{"--empty-tile", "red.tga"},
         "option '--empty-tile' needs '--tiles' or a map made in Tiled"},
        {{"--tiles=8x8", "--tile-flips=hv", "--sprite=runs", "red.tga"},
         "option '--tile-flips' goes with rows only (runs and compiled code cannot be drawn "
         "mirrored)"},
        {{"--write-tiles=t.inc", "red.tga"}, "option '--write-tiles' needs '--tiles'"},
        {{"--tiles-used", "red.tga"},
         "option '--tiles-used' is for maps made in Tiled (a picture's tiles are all used)"},
        {{"--tiles=8x8", "--write-tiles=t.inc", "red.tga", "blue.tga"},
         "option '--write-tiles' with several inputs needs '--palette' or '--shared-palette' (one "
         "tile set is numbered by one palette)"},
        {{"--tiles=8x8", "--format=bin", "-o", "-", "red.tga"},
         "option '--tiles' with '--format=bin' needs an output file (the map is written beside "
         "it, as NAME.map)"},
        {{"--cpu=386", "red.tga"}, "option '--cpu' needs '--sprite=compiled'"},
        {{"--sprite=compiled", "--cpu=286", "red.tga"}, "option '--cpu': '286' is not 8086 or 386"},
        {{"--sprite=compiled", "--format=c", "red.tga"},
         "option '--sprite=compiled' goes with '--format=asm' only (it is code)"},
        {{"--sprite=sparse", "red.tga"},
         "option '--sprite': 'sparse' is not rows, runs or compiled"},
        {{"--frames=16", "red.tga"},
         "option '--frames': '16' is not a size WxH of two numbers from 1 to 65535"},
        {{"--frames=0x8", "red.tga"},
         "option '--frames': '0x8' is not a size WxH of two numbers from 1 to 65535"},
        {{"--frames=8x8", "--frames-from=f.json", "red.tga"},
         "options '--frames' and '--frames-from' cannot go together"},
        {{"--frames-from=red.tga", "-o", "red.tga", "blue.tga"},
         "the include of 'blue.tga' would replace the frame data 'red.tga'"},
        {{"-o", "x.inc", "--output-dir=out", "red.tga"},
         "options '--output' and '--output-dir' cannot go together"},
        {{"--depfile=d", "-o", "-", "red.tga"},
         "option '--depfile' needs an output file, not standard output"},
        {{"--output-dir=nowhere", "red.tga"},
         "option '--output-dir': 'nowhere' is not a directory"},
        {{"--output-dir", "red.tga", "blue.tga"},
         "option '--output-dir': 'red.tga' is not a directory"},
        {{"-"}, "standard input ('-') needs '--label' and '--output' or '--output-dir'"},
        {{"--label=x", "-"},
         "standard input ('-') needs '--label' and '--output' or '--output-dir'"},
        {{"red.tga", "./red.tga"}, "inputs 'red.tga' and './red.tga' would both write './red.inc'"},
        {{"--palette=p.pal", "--shared-palette", "red.tga"},
         "options '--palette' and '--shared-palette' cannot go together"},
        {{"--nearest", "red.tga"}, "option '--nearest' needs '--palette'"},
        {{"--transparent-index=3", "red.tga"},
         "option '--transparent-index' needs '--palette' or '--shared-palette'"},
        {{"--shared-palette", "--transparent-index=256", "red.tga"},
         "option '--transparent-index': '256' is not a number from 0 to 255"},
        {{"--transparent=ff00f", "red.tga"},
         "option '--transparent': 'ff00f' is not a colour RRGGBB of six hexadecimal digits"},
        {{"--write-palette=g.pal", "--palette-format=bmp", "red.tga"},
         "option '--palette-format': 'bmp' is not vga, jasc, gimp, act or asm"},
        {{"--palette-format=vga", "red.tga"}, "option '--palette-format' needs '--write-palette'"},
        {{"--write-palette=g.pal", "red.tga", "blue.tga"},
         "option '--write-palette' with several inputs needs '--palette' or '--shared-palette'"},
        {{"--shared-palette", "-a0", "red.tga"},
         "option '--shared-palette' needs an offset of 1 or more, for black"},
        {{"--output-dir=out", "red.tga", "out/red.tga"},
         "inputs 'red.tga' and 'out/red.tga' would both write 'out/red.inc'"},
        {{"--write-palette=red.tga", "red.tga"},
         "'--write-palette' would replace the input 'red.tga'"},
        {{"--write-palette=red.inc", "red.tga"},
         "the include of 'red.tga' and '--write-palette' would both write 'red.inc'"},
        {{"--depfile=red.inc", "red.tga"},
         "the include of 'red.tga' and '--depfile' would both write 'red.inc'"},
        {{"-o", "o.inc", "--depfile=./o.inc", "red.tga"},
         "the include of 'red.tga' and '--depfile' would both write './o.inc'"},
        {{"--depfile=x.d", "--write-palette=out/../x.d", "red.tga"},
         "'--depfile' and '--write-palette' would both write 'out/../x.d'"},
        {{"--shared-palette", "--write-palette=blue.inc", "red.tga", "blue.tga"},
         "the include of 'blue.tga' and '--write-palette' would both write 'blue.inc'"},
        {{"--depfile=red.tga", "red.tga"}, "'--depfile' would replace the input 'red.tga'"},
        {{"--palette=p.pal", "-o", "p.pal", "red.tga"},
         "the include of 'red.tga' would replace the palette 'p.pal'"},
        {{"--format=pdf", "red.tga"}, "option '--format': 'pdf' is not asm, c or bin"},
        {{"--syntax=masm", "red.tga"}, "option '--syntax': 'masm' is not nasm or fasm"},
        {{"--format=c", "--syntax=fasm", "red.tga"},
         "option '--syntax' goes with '--format=asm' only"},
        {{"--format=bin", "--equates", "red.tga"},
         "option '--equates' goes with '--format=asm' only (a C header always has them)"},
        {{"--format=c", "--label=for", "red.tga"},
         "option '--label': 'for' is not a name C and C++ accept (letters, digits and _, not"
         " starting with a digit, not a keyword)"},
        {{"--palette=-", "red.tga"},
         "option '--palette': standard input ('-') cannot be a palette; name a file"},
        {{"--transparent=#ff00f", "red.tga"},
         "option '--transparent': '#ff00f' is not a colour RRGGBB of six hexadecimal digits"},
        {{"--colours=0", "red.tga"}, "option '--colours': '0' is not a number from 1 to 255"},
        {{"--colours=256", "red.tga"}, "option '--colours': '256' is not a number from 1 to 255"},
        {{"--colours=12a", "red.tga"}, "option '--colours': '12a' is not a number from 1 to 255"},
        {{"-a2", "--colours=255", "red.tga"},
         "option '--colours': 255 colours do not fit the numbers 2 to 255 (at most 254)"},
        {{"-a200", "--colours=57", "red.tga"},
         "option '--colours': 57 colours do not fit the numbers 200 to 255 (at most 56)"},
        {{"--shared-palette", "--transparent-index=9", "--colours=255", "red.tga"},
         "option '--colours': 255 colours do not fit the numbers 1 to 255 but 9 (at most 254)"},
        {{"--palette=p.pal", "--colours=16", "red.tga"},
         "options '--colours' and '--palette' go together only with '--extend' (the palette is"
         " given)"},
        {{"--dither=ordered", "red.tga"}, "option '--dither' needs '--colours' or '--nearest'"},
        {{"--colours=9", "--dither=random", "red.tga"},
         "option '--dither': 'random' is not none, ordered, floyd-steinberg or search"},
        {{"--alpha-threshold=256", "red.tga"},
         "option '--alpha-threshold': '256' is not a number from 0 to 255"},
        {{"--alpha-threshold=", "red.tga"},
         "option '--alpha-threshold' needs a value that is not empty"},
        {{"--shared-palette", "--opaque-black", "red.tga"},
         "option '--opaque-black' is for the default mode (in a palette mode opaque black is its"
         " palette entry)"},
    };
    for (const Case& c : cases) {
        // A fresh directory for each row keeps a file left by one command from changing the count
        // for the next.
        ScratchDir dir;
        const RunResult run = runWithSprites(dir, c.arguments);
        // The arguments are attached to each check, since the rows have no names and a failure
        // would not otherwise show which command it was.
        const std::string context = ::testing::PrintToString(c.arguments);
        EXPECT_EQ(run.status, 2) << context;
        EXPECT_EQ(run.out, "") << context;
        // The whole of standard error is compared, so a second message or a missing hint fails the
        // row as well.
        EXPECT_TRUE(sameBytes("morvidex: " + c.error + "\nTry 'morvidex --help'.\n", run.err))
            << context;
        // The three entries are red.tga, blue.tga and the folder out/, all made by runWithSprites.
        // A new file at the top of the directory would make a fourth.
        EXPECT_EQ(snapshot(dir.path()).size(), 3u) << context << ": something was created";
    }
}

// The same file named two ways, by an absolute path or through a link to its folder, is one
// file all the same.
TEST(Options, OneFileNamedTwoWaysIsOneFile) {
    // The directory is made before the table because the rows hold its absolute path. One
    // directory serves all the rows, since a refused command adds nothing to it.
    ScratchDir dir;
    // The link points at the directory that holds it, so here/red.tga and red.tga are the same
    // file while their texts differ. A comparison of normalized path strings alone would miss
    // this.
    fs::create_directory_symlink(".", dir / "here");
    const std::string absolute = (dir / "red.tga").string();
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    // The clash is reported with the path as derived from the later input: an absolute second
    // input gives an absolute include path, and here/red.tga gives here/red.inc.
    const std::vector<Case> cases = {
        {{"red.tga", absolute},
         "inputs 'red.tga' and '" + absolute + "' would both write '" + (dir / "red.inc").string() +
             "'"},
        {{"red.tga", "here/red.tga"},
         "inputs 'red.tga' and 'here/red.tga' would both write 'here/red.inc'"},
        {{"--write-palette=here/red.tga", "red.tga"},
         "'--write-palette' would replace the input 'red.tga'"},
    };
    for (const Case& c : cases) {
        const RunResult run = runWithSprites(dir, c.arguments);
        const std::string context = ::testing::PrintToString(c.arguments);
        EXPECT_EQ(run.status, 2) << context;
        EXPECT_TRUE(sameBytes("morvidex: " + c.error + "\nTry 'morvidex --help'.\n", run.err))
            << context;
        // Four entries now: the two pictures, out/ and the link itself.
        EXPECT_EQ(snapshot(dir.path()).size(), 4u) << context << ": something was created";
    }
    // A palette written back over the one it was read from is what the user asked for, and so
    // is an input replaced by its own include.
    writeFile(dir / "p.pal", std::string("\0\0\0\x3F\0\0", 6));
    // The palette is read by its plain name and written through the link. Its six bytes are two
    // entries, black and 3Fh,0,0; the explicit length above is needed because the literal begins
    // with a zero byte, at which a plain C string would end.
    const RunResult back =
        runWithSprites(dir, {"--palette=p.pal", "--write-palette=here/p.pal", "red.tga"});
    EXPECT_EQ(back.status, 0) << back.out << back.err;
    // A full VGA palette is 256 entries of 3 bytes, 768 in all. The file held 6 bytes before, so
    // the size shows that it was really rewritten.
    EXPECT_EQ(readFile(dir / "p.pal").size(), 768u);
    // The output path leads through the link to the input itself. The picture has to be read in
    // full before the include is put in its place.
    const RunResult replaced = runWithSprites(dir, {"-o", "here/red.tga", "red.tga"});
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_TRUE(sameBytes(onePixelInclude("red", kRedLine), readFile(dir / "red.tga")));
}

// Accepted spellings of options that take a value. Each row expects a silent success, one new file
// at the given path, and the given label inside it.
TEST(Options, ValuesAfterEqualsOrAsTheNextWord) {
    struct Case {
        std::vector<std::string> arguments;
        std::string output;
        std::string label;
    };
    // A label comes from --label if that is given, otherwise from the output's name, and with
    // --output-dir or no output option from the input's name. Thus -o out/a.inc turns red.tga into
    // the label a, while --label=sprite changes the label and leaves the file named red.inc.
    const std::vector<Case> cases = {
        // The labels come from the output's name.
        {{"--output=out/a.inc", "red.tga"}, "out/a.inc", "a"},
        {{"--output", "out/a.inc", "red.tga"}, "out/a.inc", "a"},
        {{"red.tga", "-o", "out/a.inc"}, "out/a.inc", "a"},
        {{"-o", "-a.inc", "--label=red", "red.tga"}, "-a.inc", "red"},  // a value, not -a
        {{"--output-dir=out", "red.tga"}, "out/red.inc", "red"},
        {{"--output-dir", "out", "red.tga"}, "out/red.inc", "red"},
        {{"--label=sprite", "red.tga"}, "red.inc", "sprite"},
        {{"--label", "Ship_2", "red.tga"}, "red.inc", "Ship_2"},
        {{"-x", "/q", "red.tga"}, "red.inc", "red"},  // unknown one-dash switches are ignored
        {{"--label=red", "--", "red.tga"}, "red.inc", "red"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        const RunResult run = runWithSprites(dir, c.arguments);
        const std::string context = ::testing::PrintToString(c.arguments);
        EXPECT_EQ(run.status, 0) << context << run.err;
        // Joining both streams checks in one step that neither holds anything, so an unexpected
        // warning fails the row too.
        EXPECT_EQ(run.out + run.err, "") << context;
        EXPECT_TRUE(sameBytes(onePixelInclude(c.label, kRedLine), readFile(dir / c.output)))
            << context;
        // The two pictures, out/ and one more. For an include inside out/ the count reaches four
        // only if the snapshot looks into folders, so this also shows that nothing else was
        // written there.
        EXPECT_EQ(snapshot(dir.path()).size(), 4u) << context;
    }
}

// One run over five inputs: two that convert cleanly, one cut short, one missing, and one that
// converts with a warning. The failures sit in the middle, so the inputs after them show that the
// run goes on.
TEST(Options, SeveralInputsGoOnPastAFailure) {
    ScratchDir dir;
    writeFile(dir / "a.tga", kRed);
    writeFile(dir / "b.tga", kRed.substr(0, 20));  // cut short
    // An include from an earlier build stands beside the broken picture. It must survive, because
    // a failed input may not destroy the last good result.
    writeFile(dir / "b.inc", "the earlier include\r\n");
    writeFile(dir / "c.tga", kBlue);
    // ax is a register name, so this input converts but draws the warning about labels. It comes
    // last, after both failures.
    writeFile(dir / "ax.tga", kBlue);
    const RunResult run =
        runMorvidex(dir.path(), {"a.tga", "b.tga", "missing.tga", "c.tga", "ax.tga"});
    // One failed input is enough to make the whole run report 1, even though three others were
    // written.
    EXPECT_EQ(run.status, 1);
    // With several inputs each failure begins with the name of its file and ends with a newline,
    // in the order of the command line. These messages go to standard output, while the warning
    // goes to standard error.
    EXPECT_TRUE(sameBytes(
        "b.tga: Input file is truncated!\nmissing.tga: Error opening input file!\n", run.out));
    EXPECT_TRUE(run.err.starts_with("morvidex: warning: ax.tga: the label 'ax' is not")) << run.err;
    EXPECT_TRUE(sameBytes(onePixelInclude("a", kRedLine), readFile(dir / "a.inc")));
    EXPECT_EQ(readFile(dir / "b.inc"), "the earlier include\r\n");
    EXPECT_TRUE(sameBytes(onePixelInclude("c", kBlueLine), readFile(dir / "c.inc")));
    EXPECT_TRUE(sameBytes(onePixelInclude("ax", kBlueLine), readFile(dir / "ax.inc")));
    // Five files were there before the run, and a.inc, c.inc and ax.inc were added. The missing
    // input leaves no include behind.
    EXPECT_EQ(snapshot(dir.path()).size(), 8u);
}

// arrow.inc, written by an ordinary run, is the reference for the two runs that write to standard
// output, so the test compares the program with itself and not with a stored text.
TEST(Options, StandardOutputGetsTheSameBytesAndTheMessagesMoveToStandardError) {
    const std::string arrow = readFile(sourceDir() / "examples" / "arrow.tga");
    ScratchDir dir;
    writeFile(dir / "arrow.tga", arrow);
    // The later comparisons read arrow.inc, so the test stops here if it could not be made.
    ASSERT_EQ(runMorvidex(dir.path(), {"--equates", "arrow.tga"}).status, 0);
    const RunResult toOut = runMorvidex(dir.path(), {"--equates", "-o", "-", "arrow.tga"});
    EXPECT_EQ(toOut.status, 0);
    EXPECT_TRUE(sameBytes(readFile(dir / "arrow.inc"), toOut.out));

    writeFile(dir / "cut.tga", arrow.substr(0, 100));
    // The failure message must not mix with include text on standard output, so it moves to
    // standard error when the output is "-". With a single input it carries neither the file's
    // name nor a newline.
    const RunResult failed = runMorvidex(dir.path(), {"-o", "-", "cut.tga"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err, "Input file is truncated!");

    // Standard input in, standard output out.
    const RunResult piped = runMorvidex(dir.path(), {"--equates", "--label=arrow", "-o", "-", "-"},
                                        {.stdinBytes = arrow});
    // Bytes read from standard input have no file name to give a label, so the command has to name
    // one. Choosing arrow, the name the file would have given, makes the two outputs comparable
    // byte for byte.
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_TRUE(sameBytes(readFile(dir / "arrow.inc"), piped.out));
}

// A label taken from a file's name may be one that assemblers reject. The program then warns but
// still writes the include and succeeds, and a run with --label gives a clean result in the same
// file.
TEST(Options, LabelsThatWillNotAssembleAreNamed) {
    struct Case {
        std::string file;
        std::string label;
    };
    // The label is the part of the name before the dot. The rows cover a character outside the
    // rule, a leading digit, a space, instructions, registers and directives, upper case, letters
    // outside ASCII, and a name that starts with its dot and so leaves an empty label.
    const std::vector<Case> cases = {
        {"my-art.tga", "my-art"},
        {"1up.tga", "1up"},
        {"ship 2.tga", "ship 2"},
        {"mov.tga", "mov"},
        {"ax.tga", "ax"},
        {"DB.tga", "DB"},
        {"\xC3\xA9t\xC3\xA9.tga", "\xC3\xA9t\xC3\xA9"},
        {".hidden.tga", ""},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        writeFile(dir / c.file, kRed);
        const RunResult run = runMorvidex(dir.path(), {c.file});
        EXPECT_EQ(run.status, 0) << c.file;
        // With one input the warning does not begin with the file's name, unlike the warning in a
        // run over several inputs.
        EXPECT_TRUE(sameBytes("morvidex: warning: the label '" + c.label +
                                  "' is not an assembler name (letters, digits and _, not starting"
                                  " with a digit, not a register, instruction or directive), so"
                                  " the include will not assemble; name the labels with"
                                  " --label=NAME\n",
                              run.err))
            << c.file;
        // The file is written as before; --label mends it without a word.
        const std::string output = c.label.substr(0, 8) + ".inc";
        // The labels here have at most 6 bytes, so the cut at 8 leaves each of them whole. For
        // .hidden.tga the label is empty: the file is .inc, and its lines begin with "palette db"
        // and " dw".
        EXPECT_TRUE(
            sameBytes(onePixelInclude(c.label.substr(0, 8), kRedLine), readFile(dir / output)))
            << c.file;
        // --label changes the names inside the include but not the name of the file, so this run
        // overwrites the one just checked.
        const RunResult named = runMorvidex(dir.path(), {"--label=sprite", c.file});
        EXPECT_EQ(named.status, 0) << c.file;
        EXPECT_EQ(named.err, "") << c.file;
        // The same path is read again. Finding sprite in it shows that the second run replaced the
        // earlier contents.
        EXPECT_TRUE(sameBytes(onePixelInclude("sprite", kRedLine), readFile(dir / output)))
            << c.file;
    }
}

// The format names the output and sets the rules of its labels: a C keyword is a fine label
// for an include, an instruction a fine one for a C header.
TEST(Options, TheFormatNamesTheOutputAndItsLabelRules) {
    // Each row gives a file name, its options, the output expected from them, and whether the
    // label must draw a warning.
    struct Case {
        std::string file;
        std::vector<std::string> options;
        std::string output;
        bool warned;
    };
    // The same stem is judged by different rules: mov passes for a C header but is warned of for
    // an include, and char passes for an include though it is a C keyword. A bin output follows
    // the assembler rules, so mov is warned of there too.
    for (const Case& c : std::vector<Case>{
             {"int.tga", {"--format=c"}, "int.h", true},
             {"int.tga", {}, "int.inc", true},  // int is an instruction too
             {"char.tga", {}, "char.inc", false},
             {"mov.tga", {"--format=c"}, "mov.h", false},
             {"mov.tga", {"--format=bin"}, "mov.bin", true},
         }) {
        ScratchDir dir;
        writeFile(dir / c.file, kRed);
        std::vector<std::string> arguments = c.options;
        arguments.push_back(c.file);
        const RunResult run = runMorvidex(dir.path(), arguments);
        EXPECT_EQ(run.status, 0) << c.file << run.out;
        EXPECT_TRUE(fs::exists(dir / c.output)) << c.file;
        // The fragment "is not a" is part of both wordings, "is not an assembler name" and "is not
        // a name", so one search serves all the formats. Whether the warning is there is compared
        // with the row, so an unwanted warning fails as well.
        EXPECT_EQ(run.err.find("is not a") != std::string::npos, c.warned) << c.file << run.err;
    }
}

// Each picture is run three times: without the switch, with it, and with it while writing to
// standard output. The first run shows that the picture itself can be converted, so the failures
// that follow come from the switch.
TEST(Options, FatalWarningsWriteNothing) {
    // Three reds that the VGA shows alike, a label that is an instruction, and a pixel whose
    // alpha is neither 0 nor 255: each warning alone fails the input and leaves the earlier
    // include.
    const std::string fused = tga24(3, 1, 0x20, {0xFC0000, 0xFF0000, 0xFD0102});
    struct Case {
        std::string file;
        std::string image;
        std::vector<std::string> switches;
        std::string error;
    };
    // The three reds fall together once they are cut to six bits: 0xFC, 0xFD and 0xFF shifted
    // right by 2 all give 63, and 0x01 and 0x02 give 0. Two of the three entries therefore repeat
    // an earlier one. In the last row the first pixel has alpha 0x80, so it is kept as opaque and
    // reported. The errors of the last two rows are only beginnings, which is why they are
    // compared with starts_with.
    const std::vector<Case> cases = {
        {"reds.tga",
         fused,
         {},
         "morvidex: error: 2 palette entries have the VGA colour of an earlier entry; the first:"
         " #FC0000 and #FD0102 both give 03fh,000h,000h, the second first at x 2, y 0\n"},
        {"mov.tga", kRed, {}, "morvidex: error: the label 'mov' is not an assembler name"},
        {"edge.tga",
         tga32(2, 1, 0, {0x80FF0000, 0xFF00FF00}),
         {},
         "morvidex: error: 1 opaque pixel(s) have an alpha below 255"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        writeFile(dir / c.file, c.image);
        const std::string earlier = "the earlier include\r\n";
        // The include takes the part of the picture's name before the first dot, so reds.tga gives
        // reds.inc.
        const std::string include = c.file.substr(0, c.file.find('.')) + ".inc";
        writeFile(dir / include, earlier);
        std::vector<std::string> arguments = c.switches;
        arguments.push_back(c.file);
        const RunResult warned = runMorvidex(dir.path(), arguments);
        EXPECT_EQ(warned.status, 0) << c.file;
        // A warning alone does not hold the file back: the earlier text must be gone after this
        // run.
        EXPECT_NE(readFile(dir / include), earlier) << c.file;

        // The run above replaced the include, so the earlier text is put back before the strict
        // run. Without this the check that it survives would compare against the wrong contents.
        writeFile(dir / include, earlier);
        // The switch is added after the file name, which also shows that options may follow the
        // inputs.
        arguments.push_back("--fatal-warnings");
        const RunResult run = runMorvidex(dir.path(), arguments);
        EXPECT_EQ(run.status, 1) << c.file;
        EXPECT_EQ(run.out, "") << c.file;
        // The same finding is now introduced by "error:" in place of "warning:".
        EXPECT_TRUE(run.err.starts_with(c.error)) << c.file << ": " << run.err;
        EXPECT_EQ(readFile(dir / include), earlier) << c.file;
        // Nothing reaches standard output for the failed input either.
        arguments.insert(arguments.begin(), {"-o", "-"});
        const RunResult piped = runMorvidex(dir.path(), arguments);
        EXPECT_EQ(piped.status, 1) << c.file;
        EXPECT_EQ(piped.out, "") << c.file;
        EXPECT_TRUE(piped.err.starts_with(c.error)) << c.file << ": " << piped.err;
        // The picture and the earlier include are all that may remain, so a temporary file left by
        // a failed run would be caught here.
        EXPECT_EQ(snapshot(dir.path()).size(), 2u) << c.file;
    }
}

// Colours that look alike on the VGA are reported but not merged: the include keeps one entry for
// each colour of the picture, and the pixels keep their separate numbers.
TEST(Options, FusedColoursWarnOnceAndChangeNothing) {
    ScratchDir dir;
    // Stored bottom-up: the second stored row is the top one.
    writeFile(dir / "reds.tga", tga24(2, 2, 0, {0xFD0102, 0x000000, 0xFC0000, 0xFF0000}));
    const RunResult run = runMorvidex(dir.path(), {"reds.tga"});
    EXPECT_EQ(run.status, 0);
    // 0xFD0102 is stored first, but with rows stored from the bottom up it lies in the lower row,
    // hence x 0, y 1. The pair named is the first in palette order, where FC0000 comes before
    // FD0102 and FF0000.
    EXPECT_TRUE(
        sameBytes("morvidex: warning: 2 palette entries have the VGA colour of an earlier"
                  " entry; the first: #FC0000 and #FD0102 both give 03fh,000h,000h, the"
                  " second first at x 0, y 1\n",
                  run.err));
    // Black is transparent and is not counted, which leaves three colours. The top row FC0000,
    // FF0000 becomes 1,3 and the lower row FD0102, black becomes 2,0.
    EXPECT_TRUE(
        sameBytes("; number of colours detected: 3\r\n\r\n"
                  "redspalette db 03fh,000h,000h ; 1\r\n"
                  " db 03fh,000h,000h ; 2\r\n"
                  " db 03fh,000h,000h ; 3\r\n\r\n"
                  "reds dw 2,2 ; x,y size of icon\r\n db 1,3\r\n db 2,0\r\n",
                  readFile(dir / "reds.inc")));
}

// The colour given by --transparent is treated as black is by default: its pixels are written 0
// and it takes no palette entry.
TEST(Options, AKeyColourIsTransparentLikeBlack) {
    ScratchDir dir;
    writeFile(dir / "ship.tga", tga24(3, 1, 0, {0xFF00FF, 0x00FF00, 0xFF00FF}));
    // Both spellings name the same magenta, so the digits may be in either case and a leading # is
    // allowed.
    for (const char* key : {"--transparent=FF00ff", "--transparent=#ff00FF"}) {
        const RunResult run = runMorvidex(dir.path(), {key, "ship.tga"});
        EXPECT_EQ(run.status, 0) << key << run.out << run.err;
        // Two of the three pixels are magenta. They become 0, green alone remains in the palette
        // as number 1, and the count of colours is 1.
        EXPECT_TRUE(
            sameBytes("; number of colours detected: 1\r\n\r\n"
                      "shippalette db 000h,03fh,000h ; 1\r\n\r\n"
                      "ship dw 3,1 ; x,y size of icon\r\n db 0,1,0\r\n",
                      readFile(dir / "ship.inc")))
            << key;
    }
}

// After "--" every word is an input, one that begins with a dash too.
TEST(Options, DoubleDashEndsTheOptions) {
    // Both names look like switches, so without the "--" they would not be taken as inputs.
    ScratchDir dir;
    writeFile(dir / "-x.tga", kRed);
    writeFile(dir / "-a5.tga", kBlue);
    // The label is given because the stem -x holds a dash, which the rule for assembler names does
    // not allow.
    const RunResult run = runMorvidex(dir.path(), {"--label=x", "--", "-x.tga"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(sameBytes(onePixelInclude("x", kRedLine), readFile(dir / "-x.inc")));
    // Not the a switch either: the offset stays 1.
    const RunResult offset = runMorvidex(dir.path(), {"--label=b", "--", "-a5.tga"});
    ASSERT_EQ(offset.status, 0) << offset.out << offset.err;
    // onePixelInclude expects the pixel to be 1 and the palette comment to be 1. Reading -a5 as an
    // offset would start the numbers at 5 and change both.
    EXPECT_TRUE(sameBytes(onePixelInclude("b", kBlueLine), readFile(dir / "-a5.inc")));
}

// The rule is checked in two ways: its exact text, and what make does with it when the picture is
// older, newer and gone. The test needs a make program on the path.
TEST(Options, DepfileIsAMakeRuleForTheOutput) {
    ScratchDir dir;
    fs::create_directories(dir / "my art");
    writeFile(dir / "my art" / "ship#1.tga", kRed);
    // The output's name holds a space and the input's path a space and a #. In a makefile a space
    // separates names and # starts a comment, so both must be escaped.
    const RunResult run = runMorvidex(
        dir.path(), {"--label=ship", "-o", "out put.inc", "--depfile=ship.d", "my art/ship#1.tga"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readFile(dir / "ship.d"), "out\\ put.inc: my\\ art/ship\\#1.tga\n");
    // make reads it back: the include is up to date, and rebuilt once its input is newer.
    writeFile(dir / "Makefile",
              "include ship.d\nout\\ put.inc:\n\t@echo rebuild $@\nall: out\\ put.inc\n");
    // The quotes keep the directory's path in one piece for the shell. With -n make prints the
    // recipe without running it, so the include stays as it is, and > starts the log afresh each
    // time the command is used.
    const std::string make = "cd '" + dir.path().string() + "' && make -n all > make.log 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0) << readFile(dir / "make.log");
    // The include was written after its picture, so make must find nothing to do.
    EXPECT_EQ(readFile(dir / "make.log").find("rebuild"), std::string::npos)
        << readFile(dir / "make.log");
    // The picture's time is set ten seconds past the include's own time. This avoids waiting, and
    // the gap is wide enough for file systems that keep coarse times.
    const auto later = fs::last_write_time(dir / "out put.inc") + std::chrono::seconds(10);
    fs::last_write_time(dir / "my art" / "ship#1.tga", later);
    ASSERT_EQ(std::system(make.c_str()), 0);
    EXPECT_NE(readFile(dir / "make.log").find("rebuild out put.inc"), std::string::npos)
        << readFile(dir / "make.log");
    // With --phony-targets an empty rule for each input: the picture gone, make goes on.
    ASSERT_EQ(runMorvidex(dir.path(), {"--label=ship", "-o", "out put.inc", "--depfile=ship.d",
                                       "--phony-targets", "my art/ship#1.tga"})
                  .status,
              0);
    // The second rule has neither prerequisites nor a recipe. For make this is enough to treat a
    // missing picture as a target that has been updated.
    EXPECT_EQ(readFile(dir / "ship.d"),
              "out\\ put.inc: my\\ art/ship\\#1.tga\n\nmy\\ art/ship\\#1.tga:\n");
    fs::remove(dir / "my art" / "ship#1.tga");
    // Without the empty rule make would stop here, because the picture is a prerequisite that no
    // longer exists and no rule makes it.
    ASSERT_EQ(std::system(make.c_str()), 0) << readFile(dir / "make.log");
}

// Odd names in a depfile, read back by GNU make: the rule's one target is the include, up to
// date until its input is newer. Names make cannot read are refused before anything is done.
TEST(Options, DepfileNamesAreReadBackByMake) {
    struct Case {
        std::string input;         // the include is named after it, the rule's target
        // The default lets a row give the file name alone; an empty text then means that the name
        // must be accepted.
        std::string refused = {};  // the character named in the refusal, of the target
    };
    const std::vector<Case> cases = {
        {"a:b.tga"},
        {"br[a].tga"},
        {"star*.tga"},
        {"what?.tga"},
        {"sp ace.tga"},
        {"hash#1.tga"},
        {"dollar$.tga"},
        {"back\\ sl.tga"},
        {"back\\#.tga"},
        {"tail\\.tga"},
        {"pipe|x.tga", "'|'"},
        {"semi;x.tga", "';'"},
        {"eq=x.tga", "'='"},
        {"pct%x.tga", "'%'"},
        {"tab\tx.tga", "a tab"},
        {"new\nx.tga", "a newline"},
        {"bs\\:x.tga", "a backslash with ':' or a wildcard"},
        {"bs\\*.tga", "a backslash with ':' or a wildcard"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        writeFile(dir / c.input, kRed);
        // Many of these stems are no assembler names, so a label is given to keep that warning out
        // of standard error, which is compared in full for the refused rows.
        const RunResult run = runMorvidex(dir.path(), {"--depfile=dep.d", "--label=x", c.input});
        // The include keeps the odd part of the name, so the same characters have to survive in
        // the rule's target as well as in its prerequisite.
        const std::string output = c.input.substr(0, c.input.find('.')) + ".inc";
        if (!c.refused.empty()) {
            EXPECT_EQ(run.status, 2) << c.input;
            EXPECT_EQ(run.err, "morvidex: option '--depfile': make cannot read the name '" +
                                   output + "' (it holds " + c.refused +
                                   ")\nTry 'morvidex --help'.\n")
                << c.input;
            // The refusal comes before the conversion: neither the include nor the depfile may
            // exist beside the input.
            EXPECT_EQ(snapshot(dir.path()).size(), 1u) << c.input << ": something was created";
            // A refused name has no depfile for make to read.
            continue;
        }
        ASSERT_EQ(run.status, 0) << c.input << run.out << run.err;
        // The rule's target is the default goal; the pattern rule's recipe names it.
        writeFile(dir / "Makefile", "include dep.d\n%.inc:\n\t@echo 'rebuild [$@]'\n");
        // Unlike a run with -n, this one carries out the recipe. That only echoes a line and
        // leaves the include untouched, and -s keeps make's own messages out of the log.
        const std::string make = "cd '" + dir.path().string() + "' && make -s > make.log 2>&1";
        ASSERT_EQ(std::system(make.c_str()), 0) << c.input << readFile(dir / "make.log");
        EXPECT_EQ(readFile(dir / "make.log").find("rebuild"), std::string::npos)
            << c.input << ": " << readFile(dir / "make.log");
        // The include is made ten seconds older than its input, which calls for a rebuild just as
        // a newer picture would.
        const auto earlier = fs::last_write_time(dir / c.input) - std::chrono::seconds(10);
        fs::last_write_time(dir / output, earlier);
        ASSERT_EQ(std::system(make.c_str()), 0) << c.input;
        // The whole log is compared. A name that make had split at a space or cut at a # would
        // give another target, or more than one line. The quotes in the recipe keep the shell from
        // expanding characters such as * in the name.
        EXPECT_EQ(readFile(dir / "make.log"), "rebuild [" + output + "]\n") << c.input;
    }
}

// Where options meet: each row a command a user ran whose output was wrong before (an
// extended palette giving a colour the transparent number, --colors refused, plane equates
// written for forms that have no such planes), and what the output must hold now.
TEST(Options, RowsWhereOptionsMeet) {
    // Four colours beside black; the given palette holds black and red.
    const std::string picture =
        tga24(5, 1, 0x20, {0x000000, 0xFC0000, 0x00FC00, 0x0000FC, 0xFCFCFC});
    // The entries are 0 for black and 1 for red. The 252 here comes back as 255 in the written
    // palette, because both stand for the six-bit value 63.
    const std::string palette = "JASC-PAL\r\n0100\r\n2\r\n0 0 0\r\n252 0 0\r\n";
    // A row gives the options to try, the file to read afterwards, a text it must hold and a text
    // it must lack. An empty last field means that nothing is forbidden.
    struct Row {
        std::string name;
        std::vector<std::string> options;
        std::string file;  // the file to look into
        std::string holds;
        std::string lacks;
    };
    // In the first row blue takes number 2, 3 is passed over, and green and white take 4 and 5, so
    // the pixels black, red, green, blue and white become 0,1,4,2,5 in the second. A planar row
    // puts every fourth pixel on the same plane, so of five pixels x 0 and x 4 lie on plane 0,
    // which makes 2 bytes. The blank line after pic_first in the last two rows shows that no
    // equate follows it.
    const std::vector<Row> rows = {
        // Number 3 is transparent: the new colours take 2, 4 and 5, entry 3 kept black.
        {"--extend never gives a colour the transparent number",
         {"--palette=game.pal", "--extend", "--write-palette=game.pal", "--transparent-index=3"},
         "game.pal",
         "JASC-PAL\r\n0100\r\n6\r\n0 0 0\r\n255 0 0\r\n0 0 255\r\n0 0 0\r\n0 255 0\r\n"
         "255 255 255\r\n",
         ""},
        {"the include of that run",
         {"--palette=game.pal", "--extend", "--transparent-index=3"},
         "pic.inc",
         "pic dw 5,1 ; x,y size of icon\r\n db 0,1,4,2,5\r\n",
         ""},
        {"--colors is --colours",
         {"--colors=2"},
         "pic.inc",
         "; number of colours detected: 2\r\n",
         ""},
        {"plane equates for planar rows",
         {"--planar", "--equates"},
         "pic.inc",
         "pic_plane0_bytes equ 2\r\n",
         ""},
        {"no plane equates for planar runs",
         {"--planar", "--sprite=runs", "--equates"},
         "pic.inc",
         "pic_first equ 1\r\n\r\n",
         "_bytes equ"},
        {"no plane equates for planar code",
         {"--planar", "--sprite=compiled", "--equates"},
         "pic.inc",
         "pic_first equ 1\r\n\r\n",
         "_bytes equ"},
    };
    // The first row writes over game.pal, so each row starts with its own directory and its own
    // copy of the palette.
    for (const Row& row : rows) {
        ScratchDir dir;
        writeFile(dir / "pic.tga", picture);
        writeFile(dir / "game.pal", palette);
        std::vector<std::string> arguments = row.options;
        arguments.push_back("pic.tga");
        const RunResult run = runMorvidex(dir.path(), arguments);
        ASSERT_EQ(run.status, 0) << row.name << ": " << run.out << run.err;
        const std::string text = readFile(dir / row.file);
        // The palette must match in full, so that an extra entry or a wrong count shows. An
        // include is only searched for the part that the row is about.
        if (row.file == "game.pal") {
            EXPECT_TRUE(sameBytes(row.holds, text)) << row.name;
        } else {
            EXPECT_NE(text.find(row.holds), std::string::npos) << row.name << ":\n" << text;
        }
        if (!row.lacks.empty()) {
            EXPECT_EQ(text.find(row.lacks), std::string::npos) << row.name << ":\n" << text;
        }
    }
}

// In a palette mode the transparent number's entry is taken only by a colour no other entry
// has, and then with a warning: a game that skips the number loses those pixels.
TEST(Options, AColourAtTheTransparentNumberIsWarnedOf) {
    // Transparent, black, red, transparent; and the same with no transparent pixel.
    const std::string sprite = tga32(4, 1, 0x20, {0x00000000, 0xFF000000, 0xFFFC0000, 0});
    const std::string opaque = tga24(2, 1, 0x20, {0x000000, 0xFC0000});
    // Number 0 is black and number 1 is red. Transparent pixels are written 0 by default, so
    // opaque black would share their number.
    const std::string blackRed = "JASC-PAL\r\n0100\r\n2\r\n0 0 0\r\n252 0 0\r\n";
    // A third entry, number 2, repeats black. Opaque black can take it and leave 0 to the
    // transparent pixels.
    const std::string twoBlacks = "JASC-PAL\r\n0100\r\n3\r\n0 0 0\r\n252 0 0\r\n0 0 0\r\n";
    const std::string warning =
        "morvidex: warning: opaque pixels of the palette's colour 000h,000h,000h and transparent"
        " pixels are both written 0, so a game that skips 0 loses that colour too;"
        " --transparent-index=N moves the transparent number, or a second entry of that colour in"
        " the palette takes its pixels\n";
    struct Row {
        std::string name;
        std::vector<std::string> options;
        std::string palette;
        std::string picture;
        std::string rows;  // the include's last line
        std::string err;   // the warnings
    };
    // The near-black 0x040404 is 1,1,1 in six-bit values. Its squared distance from black is 1 + 1
    // + 1 = 3, the figure in the message.
    const std::string nearest =
        "morvidex: warning: 1 pixel(s) have colours not in the palette game.pal and take the"
        " nearest entry; the worst is 3 away (squared distance of the 6-bit values)\n";
    // With black only at 0 the sprite becomes 0,0,1,0, and the second pixel can no longer be told
    // from the transparent ones. A second black turns it into 0,2,1,0, and moving the transparent
    // number to 7 gives 7,0,1,7. The picture without transparent pixels may use 0 for black
    // without a warning. In the row for a shared palette game.pal is written but not named on the
    // command line, so the palette comes from the picture itself.
    const std::vector<Row> rows = {
        {"black at the transparent number",
         {"--palette=game.pal"},
         blackRed,
         sprite,
         " db 0,0,1,0\r\n",
         warning},
        {"black at a second entry too",
         {"--palette=game.pal"},
         twoBlacks,
         sprite,
         " db 0,2,1,0\r\n",
         ""},
        {"the nearest entry of near-black, at a second entry too",
         {"--palette=game.pal", "--nearest"},
         twoBlacks,
         tga32(4, 1, 0x20, {0x00000000, 0xFF040404, 0xFFFC0000, 0}),
         " db 0,2,1,0\r\n",
         nearest},
        {"the transparent number moved",
         {"--palette=game.pal", "--transparent-index=7"},
         blackRed,
         sprite,
         " db 7,0,1,7\r\n",
         ""},
        {"no transparent pixel", {"--palette=game.pal"}, blackRed, opaque, " db 0,1\r\n", ""},
        {"a shared palette", {"--shared-palette"}, blackRed, sprite, " db 0,0,1,0\r\n", warning},
    };
    for (const Row& row : rows) {
        // Each row runs with and without --fatal-warnings, so the same expected text serves for
        // the warning and for the error.
        for (const bool fatal : {false, true}) {
            ScratchDir dir;
            writeFile(dir / "pic.tga", row.picture);
            writeFile(dir / "game.pal", row.palette);
            std::vector<std::string> arguments = row.options;
            if (fatal) {
                arguments.push_back("--fatal-warnings");
            }
            arguments.push_back("pic.tga");
            const RunResult run = runMorvidex(dir.path(), arguments);
            const std::string name = row.name + (fatal ? ", --fatal-warnings" : "");
            std::string err = row.err;
            if (fatal) {
                // The fatal run words each finding as an error, so the label is exchanged
                // throughout the expected text. The 8 is the length of "warning:", and the search
                // goes on from the replaced place, where "error:" cannot match again.
                for (size_t at = err.find("warning:"); at != std::string::npos;
                     at = err.find("warning:", at)) {
                    err.replace(at, 8, "error:");
                }
            }
            // The text is compared exactly and before the status is looked at, so a row that
            // expects no warning also fails if one appears.
            EXPECT_EQ(run.err, err) << name;
            // A row without a warning goes on to the checks for success, because --fatal-warnings
            // must not disturb a run that has nothing to report.
            if (fatal && !err.empty()) {
                EXPECT_EQ(run.status, 1) << name;
                // The directory began without an include, so its absence shows that the failed run
                // wrote none.
                EXPECT_FALSE(fs::exists(dir / "pic.inc")) << name;
                continue;
            }
            EXPECT_EQ(run.status, 0) << name << ": " << run.out;
            // The picture is one row high, so its pixels are the include's last line, and
            // comparing the end leaves the palette above it out of this test.
            EXPECT_TRUE(readFile(dir / "pic.inc").ends_with(row.rows)) << name;
        }
    }
}

}  // namespace
}  // namespace morvidex::test
