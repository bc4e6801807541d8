// Runs under the conditions a build machine, a container or an impatient user creates: a
// memory or process limit, an input cut short while it is read, a signal, a stream for input,
// a path at the system's limit. Each ends with the output or a clear message, never a signal
// the converter did not ask for, never a temporary file, and the earlier include untouched.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "bench/run_length.h"
#include "tests/test_support.h"

namespace morvidex::test {
namespace {

constexpr char kEarlier[] = "the earlier include file\r\n";

// Large enough to be spread over threads, and in either form to be mapped (over 1 MiB):
// 1024 x 1024 in short runs of colours.
std::vector<uint32_t> largePicture() {
    std::minstd_rand random(7);
    std::vector<uint32_t> rgb;
    while (rgb.size() < 1024 * 1024) {
        const uint32_t colour =
            random() % 4 == 0 ? 0 : static_cast<uint32_t>(random() % 250 + 1) * 0x010305;
        rgb.insert(rgb.end(), 1 + random() % 4, colour);
    }
    rgb.resize(1024 * 1024);
    return rgb;
}

std::string largeRaw() {
    return tga24(1024, 1024, 0, largePicture());
}

std::string largeRunLength() {
    TgaFile file;
    file.imageType = 10;
    file.width = file.height = 1024;
    file.pixelBits = 32;
    file.descriptor = 0x08;
    std::vector<uint32_t> argb = largePicture();
    for (uint32_t& value : argb) {
        value |= 0xFF000000u;
    }
    appendRunLengthPackets(file.body, argb, 4);
    return file.bytes();
}

// The include the converter writes for these bytes with no limits.
std::string referenceInclude(const std::string& image) {
    ScratchDir dir;
    writeFile(dir / "big.tga", image);
    EXPECT_EQ(runMorvidex(dir.path(), {"big.tga"}).status, 0);
    return readFile(dir / "big.inc");
}

enum class Expect { Converted, ConvertedOrNoMemory, Message, Signal };
enum class Image { Raw, RunLength };

// One row of the fault table: `id` names its CTest entry (ctest -R FaultTable.*/ID).
struct FaultCase {
    std::string id;
    std::string name;
    Image image;
    RunLimits limits;
    Expect expect;
    std::string message = {};  // for Message
    int signal = 0;            // for Signal
    bool needsRoot = false;
    // Not under the sanitizers: their shadow memory needs a large address space, and their
    // leak check a thread of its own at exit.
    bool unsanitized = false;
    std::vector<std::string> options = {};  // before the input's name
    bool laterInput = false;                // a copy of the image, late.tga, follows it
    bool lonelyFifo = false;                // the input is a FIFO that no one writes
};

// Whether a user with no rights of its own can run the binary: it and every folder above it
// must let others in (a clone in a private folder does not).
bool othersCanRun(const fs::path& binary) {
    if ((fs::status(binary).permissions() & fs::perms::others_exec) == fs::perms::none) {
        return false;
    }
    for (fs::path folder = binary.parent_path(); !folder.empty(); folder = folder.parent_path()) {
        if ((fs::status(folder).permissions() & fs::perms::others_exec) == fs::perms::none) {
            return false;
        }
        if (folder == folder.root_path()) {
            break;
        }
    }
    return true;
}

void truncateInput(pid_t, const fs::path& directory) {
    ASSERT_EQ(truncate((directory / "big.tga").c_str(), 100000), 0);
}

std::function<void(pid_t, const fs::path&)> sendSignal(int number) {
    return [number](pid_t child, const fs::path&) { kill(child, number); };
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Whether files in the folder can be made unnamed (O_TMPFILE).
bool unnamedFilesWork(const fs::path& folder) {
#ifdef O_TMPFILE
    const int file = open(folder.c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (file >= 0) {
        close(file);
        return true;
    }
#endif
    return false;
}

// The image's bytes, made once a process.
const std::string& imageBytes(Image image) {
    static const std::string raw = largeRaw();
    static const std::string rle = largeRunLength();
    return image == Image::Raw ? raw : rle;
}

constexpr uint64_t kMiB = 1 << 20;

std::vector<FaultCase> faultCases() {
    const std::string rle = largeRunLength();
    std::vector<FaultCase> cases;
    for (const Image image : {Image::Raw, Image::RunLength}) {
        const bool raw = image == Image::Raw;
        for (const uint64_t mebibytes : {uint64_t{8}, uint64_t{16}, uint64_t{24}, uint64_t{48}}) {
            cases.push_back(
                {std::string(raw ? "raw" : "rle") + "_address_" + std::to_string(mebibytes) + "MiB",
                 std::string(raw ? "raw" : "run-length") + ", " + std::to_string(mebibytes) +
                     " MiB of address space",
                 image,
                 {.addressSpaceLimit = mebibytes * kMiB},
                 Expect::ConvertedOrNoMemory,
                 "",
                 0,
                 false,
                 true});
        }
    }
    const std::vector<FaultCase> more = {
        {"raw_one_process",
         "raw, one process",
         Image::Raw,
         {.processLimit = 1},
         Expect::Converted,
         "",
         0,
         true,
         true},
        {"rle_one_process",
         "run-length, one process",
         Image::RunLength,
         {.processLimit = 1},
         Expect::Converted,
         "",
         0,
         true,
         true},
        {"raw_cut_once_loaded",
         "raw, cut short once loaded",
         Image::Raw,
         {.holdPoint = "loaded", .atHold = truncateInput},
         Expect::Message,
         "Error reading input file!"},
        {"raw_cut_while_written",
         "raw, cut short while the output is written",
         Image::Raw,
         {.holdPoint = "created", .atHold = truncateInput},
         Expect::Message,
         "Error reading input file!"},
        {"rle_cut_once_loaded",
         "run-length, cut short once loaded",
         Image::RunLength,
         {.holdPoint = "loaded", .atHold = truncateInput},
         Expect::Message,
         "Error reading input file!"},
        {"sigint_once_loaded",
         "SIGINT once loaded",
         Image::Raw,
         {.holdPoint = "loaded", .atHold = sendSignal(SIGINT)},
         Expect::Signal,
         "",
         SIGINT},
        {"sigint_while_written",
         "SIGINT while the output is written",
         Image::Raw,
         {.holdPoint = "created", .atHold = sendSignal(SIGINT)},
         Expect::Signal,
         "",
         SIGINT},
        {"sigterm_while_written",
         "SIGTERM while the output is written",
         Image::RunLength,
         {.holdPoint = "created", .atHold = sendSignal(SIGTERM)},
         Expect::Signal,
         "",
         SIGTERM},
        {"sigterm_all_written",
         "SIGTERM with every byte written",
         Image::Raw,
         {.holdPoint = "written", .atHold = sendSignal(SIGTERM)},
         Expect::Signal,
         "",
         SIGTERM},
        // Past every handler: where the output is an unnamed file nothing is left behind,
        // the space set aside for the include included.
        {"sigkill_all_written",
         "SIGKILL with every byte written",
         Image::Raw,
         {.holdPoint = "written", .atHold = sendSignal(SIGKILL)},
         Expect::Signal,
         "",
         SIGKILL},
        // A shared palette holds every input mapped: the first one cut short is seen too.
        {"shared_first_cut",
         "shared palette, the first of two inputs cut short while the includes are written",
         Image::Raw,
         {.holdPoint = "created", .atHold = truncateInput},
         Expect::Message,
         "big.tga: Error reading input file!\n",
         0,
         false,
         false,
         {"--shared-palette"},
         true},
        // Two temporary files at once: each is removed.
        {"sigterm_depfile_named",
         "SIGTERM with the include and its depfile under temporary names",
         Image::Raw,
         {.holdPoint = "depfile", .atHold = sendSignal(SIGTERM), .namedTemporaries = true},
         Expect::Signal,
         "",
         SIGTERM,
         false,
         false,
         {"--depfile=big.d"}},
        // The include waits for its depfile open and unnamed: a SIGKILL leaves nothing.
        {"sigkill_depfile_held",
         "SIGKILL with the include held for its depfile",
         Image::Raw,
         {.holdPoint = "depfile", .atHold = sendSignal(SIGKILL)},
         Expect::Signal,
         "",
         SIGKILL,
         false,
         false,
         {"--depfile=big.d"}},
        {"sighup_while_written",
         "SIGHUP while the output is written",
         Image::Raw,
         {.holdPoint = "created", .atHold = sendSignal(SIGHUP)},
         Expect::Signal,
         "",
         SIGHUP},
        {"fifo_no_writer",
         "a FIFO for input that no one writes",
         Image::Raw,
         {},
         Expect::Message,
         "Error opening input file!",
         0,
         false,
         false,
         {},
         false,
         true},
        {"fifo_input",
         "a FIFO for input",
         Image::RunLength,
         {.fifoInput = std::pair{"big.tga", rle}},
         Expect::Converted,
         ""},
    };
    cases.insert(cases.end(), more.begin(), more.end());
    return cases;
}

// A row as test output names it.
void PrintTo(const FaultCase& row, std::ostream* out) {
    *out << row.name;
}

class FaultTable : public testing::TestWithParam<FaultCase> {};

TEST_P(FaultTable, EndsCleanly) {
    const FaultCase& c = GetParam();
    if (c.needsRoot && geteuid() != 0) {
        GTEST_SKIP() << "\"" << c.name << "\": only root can run as another user";
    }
    if (c.needsRoot &&
        (!othersCanRun(MORVIDEX_BINARY) || !othersCanRun(fs::temp_directory_path()))) {
        GTEST_SKIP() << "\"" << c.name << "\": the user nobody cannot reach " << MORVIDEX_BINARY
                     << " or " << fs::temp_directory_path();
    }
    if (c.signal == SIGKILL && !unnamedFilesWork(fs::temp_directory_path())) {
        GTEST_SKIP() << "\"" << c.name << "\": " << fs::temp_directory_path()
                     << " has no unnamed files (O_TMPFILE), so a killed run leaves its "
                        "temporary file";
    }
    if (c.unsanitized && kSanitized) {
        GTEST_SKIP() << "\"" << c.name << "\" under the sanitizers";
    }
    const std::string& image = imageBytes(c.image);
    const std::string expected = referenceInclude(image);
    ScratchDir dir;
    if (c.limits.fifoInput || c.lonelyFifo) {
        ASSERT_EQ(mkfifo((dir / "big.tga").c_str(), 0644), 0);
    } else {
        writeFile(dir / "big.tga", image);
    }
    writeFile(dir / "big.inc", kEarlier);
    std::vector<std::string> arguments = c.options;
    arguments.push_back("big.tga");
    if (c.laterInput) {
        writeFile(dir / "late.tga", image);
        arguments.push_back("late.tga");
    }
    const RunResult run = runMorvidex(dir.path(), arguments, c.limits);
    const auto after = snapshot(dir.path());
    EXPECT_EQ(after.size(), c.laterInput ? 3u : 2u) << c.name << ": a file is left or made";
    const std::string include = readFile(dir / "big.inc");
    const bool converted = run.status == 0 && run.out.empty();
    switch (c.expect) {
        case Expect::Converted:
            EXPECT_TRUE(converted) << c.name << ": " << run.status << " " << run.out;
            EXPECT_TRUE(sameBytes(expected, include)) << c.name;
            break;
        case Expect::ConvertedOrNoMemory:
            if (converted) {
                EXPECT_TRUE(sameBytes(expected, include)) << c.name;
            } else {
                EXPECT_EQ(run.status, 1) << c.name << " (signal " << run.signal << ")";
                EXPECT_EQ(run.out, "Not enough extended memory to load file!!!") << c.name;
                EXPECT_TRUE(include == kEarlier) << c.name << ": the earlier include changed";
            }
            break;
        case Expect::Message:
            EXPECT_EQ(run.status, 1) << c.name << " (signal " << run.signal << ")";
            EXPECT_EQ(run.out, c.message) << c.name;
            EXPECT_TRUE(include == kEarlier) << c.name << ": the earlier include changed";
            break;
        case Expect::Signal:
            EXPECT_EQ(run.signal, c.signal) << c.name << " (status " << run.status << ")";
            EXPECT_TRUE(include == kEarlier) << c.name << ": the earlier include changed";
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Row, FaultTable, testing::ValuesIn(faultCases()),
                         [](const testing::TestParamInfo<FaultCase>& row) { return row.param.id; });

// A shared palette of many large inputs holds no descriptor for each: not for the inputs,
// which are mapped, nor for the includes, which wait closed to be renamed.
TEST(Faults, ManyLargeInputsUnderADescriptorLimit) {
    ScratchDir dir;
    const std::string image = tga24(600, 600, 0, std::vector<uint32_t>(600 * 600, 0x336699));
    ASSERT_GT(image.size(), size_t{1} << 20) << "each input must be large enough to be mapped";
    std::vector<std::string> arguments{"--shared-palette", "--write-palette=game.pal"};
    for (int i = 0; i < 40; ++i) {
        const std::string name = "s" + std::to_string(i) + ".tga";
        writeFile(dir / name, image);
        arguments.push_back(name);
    }
    const RunResult run = runMorvidex(dir.path(), arguments, {.openFileLimit = 32});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(snapshot(dir.path()).size(), 81u);  // 40 inputs, 40 includes, the palette
}

// A stream is read as far as its first bytes say the file can need: an endless one ends the
// run at once, and an image followed by endless bytes converts.
TEST(Faults, StreamsAreReadAsFarAsTheirHeadersSay) {
    ScratchDir dir;
    const std::string icon = tga24(2, 1, 0, {0xFF0000, 0x0000FF});
    writeFile(dir / "icon.tga", icon);
    ASSERT_EQ(runMorvidex(dir.path(), {"icon.tga"}).status, 0);
    const std::string expected = readFile(dir / "icon.inc");
    ASSERT_EQ(mkfifo((dir / "lonely").c_str(), 0644), 0);
    struct Case {
        std::string command;  // run by sh in the directory, morvidex as $M
        int status;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"$M -o zero.inc /dev/zero", 1, "Input file is not a supported TGA image!"},
        {"$M --palette=/dev/zero icon.tga", 1,
         "The palette /dev/zero cannot be used: not a palette this tool reads (raw VGA, JASC-PAL,"
         " GIMP, Photoshop .act, an include's palette block, a colour-mapped TGA or an indexed"
         " PNG)"},
        {"$M --palette=lonely icon.tga", 1,
         "The palette lonely cannot be used: it cannot be opened"},
        {"(cat icon.tga /dev/zero 2>/dev/null) | $M --label=icon -o piped.inc -", 0, ""},
    };
    for (const Case& c : cases) {
        const std::string command = "cd '" + dir.path().string() +
                                    "' && M='" MORVIDEX_BINARY "' timeout 60 sh -c '" + c.command +
                                    "' > out.txt 2>&1";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status)) << c.command;
        EXPECT_EQ(WEXITSTATUS(status), c.status) << c.command;
        EXPECT_EQ(readFile(dir / "out.txt"), c.out) << c.command;
    }
    EXPECT_TRUE(sameBytes(expected, readFile(dir / "piped.inc")));
}

// The pause points are in the test binary alone: the real one ignores MORVIDEX_HOLD, creates
// nothing for it and does not wait.
TEST(Faults, TheInstalledBinaryHasNoPausePoints) {
    ScratchDir dir;
    writeFile(dir / "icon.tga", tga24(1, 1, 0, {0xFF0000}));
    writeFile(dir / "hold", "hold");
    const std::string command = "cd '" + dir.path().string() +
                                "' && MORVIDEX_HOLD=loaded:" + (dir / "hold").string() +
                                " '" MORVIDEX_BINARY "' icon.tga";
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_TRUE(fs::exists(dir / "icon.inc"));
    EXPECT_FALSE(fs::exists(dir / "hold.here"));
}

// An input at the end of a path of 4090 bytes converts beside it: the temporary file's name
// does not make the path any longer.
TEST(Faults, PathNearTheSystemLimit) {
    ScratchDir dir;
    std::string relative;
    while (relative.size() + 250 + 9 < 4090) {
        relative += std::string(200, 'd') + "/";
    }
    relative += std::string(4090 - relative.size() - 9, 'e') + "/icon.tga";
    ASSERT_EQ(relative.size(), 4090u);
    // The whole path is too long to name from outside the scratch directory: walk down it.
    int folder = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    for (const auto& part : fs::path(relative).parent_path()) {
        ASSERT_EQ(mkdirat(folder, part.c_str(), 0755), 0);
        const int inner = openat(folder, part.c_str(), O_RDONLY | O_DIRECTORY);
        close(folder);
        folder = inner;
    }
    const std::string icon = tga24(1, 1, 0, {0xFF0000});
    const int file = openat(folder, "icon.tga", O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(write(file, icon.data(), icon.size()), static_cast<ssize_t>(icon.size()));
    close(file);
    const RunResult run = runMorvidex(dir.path(), {relative});
    EXPECT_EQ(run.status, 0) << run.out;
    struct stat status {};
    EXPECT_EQ(fstatat(folder, "icon.inc", &status, 0), 0);
    EXPECT_EQ(status.st_size, 111);  // the one red pixel's include file
    EXPECT_NE(fstatat(folder, "icon.tga", &status, 0), -1);
    close(folder);
}

// A run that grows a palette renames the palette first, then the includes, with the catchable
// signals held while it renames: a signal sent after the first rename lands after the last,
// so the includes on the disk are always numbered by the palette on the disk.
TEST(Faults, ASignalAmidTheRenamesLandsAfterTheLast) {
    ScratchDir dir;
    writeFile(dir / "game.pal", "JASC-PAL\r\n0100\r\n2\r\n0 0 0\r\n252 0 0\r\n");
    writeFile(dir / "a.tga", tga24(2, 1, 0x20, {0xFC0000, 0x00FC00}));
    writeFile(dir / "b.tga", tga24(2, 1, 0x20, {0x0000FC, 0xFC0000}));
    const std::vector<std::string> arguments = {"--palette=game.pal", "--extend",
                                                "--write-palette=game.pal", "a.tga", "b.tga"};
    std::vector<std::string> renamed;  // what stood renamed when the signal was sent
    const RunResult run =
        runMorvidex(dir.path(), arguments,
                    {.holdPoint = "renamed", .atHold = [&](pid_t child, const fs::path& where) {
                         renamed.push_back(readFile(where / "game.pal"));
                         renamed.push_back(fs::exists(where / "a.inc") ? "a.inc" : "");
                         kill(child, SIGTERM);
                     }});
    EXPECT_EQ(run.signal, SIGTERM);
    ASSERT_EQ(renamed.size(), 2u);
    EXPECT_EQ(renamed[0], "JASC-PAL\r\n0100\r\n4\r\n0 0 0\r\n255 0 0\r\n0 255 0\r\n0 0 255\r\n")
        << "the palette is renamed first";
    EXPECT_EQ(renamed[1], "") << "no include before the palette";
    EXPECT_TRUE(readFile(dir / "a.inc").ends_with(" db 1,2\r\n"));
    EXPECT_TRUE(readFile(dir / "b.inc").ends_with(" db 3,1\r\n"));
}

}  // namespace
}  // namespace morvidex::test
