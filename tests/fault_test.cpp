// Runs under the conditions a build machine, a container or an impatient user creates: a
// memory or process limit, an input cut short while it is read, a signal, a stream for input,
// a path at the system's limit. Each ends with the output or a clear message, never a signal
// the converter did not ask for, never a temporary file, and the earlier include untouched.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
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

struct FaultCase {
    std::string name;
    std::function<std::string()> image;
    RunLimits limits;
    Expect expect;
    std::string message = {};  // for Message
    int signal = 0;            // for Signal
    bool needsRoot = false;
    // Not under the sanitizers: their shadow memory needs a large address space, and their
    // leak check a thread of its own at exit.
    bool unsanitized = false;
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

TEST(Faults, EveryFaultEndsCleanly) {
    const std::string raw = largeRaw();
    const std::string rle = largeRunLength();
    ASSERT_GT(rle.size(), size_t{1} << 20) << "the run-length image must be large enough to map";
    auto rawImage = [&] { return raw; };
    auto rleImage = [&] { return rle; };
    const uint64_t MiB = 1 << 20;
    const std::vector<FaultCase> cases = {
        {"raw, 8 MiB of address space",
         rawImage,
         {.addressSpaceLimit = 8 * MiB},
         Expect::ConvertedOrNoMemory,
         "",
         0,
         false,
         true},
        {"raw, 16 MiB of address space",
         rawImage,
         {.addressSpaceLimit = 16 * MiB},
         Expect::ConvertedOrNoMemory,
         "",
         0,
         false,
         true},
        {"raw, 24 MiB of address space",
         rawImage,
         {.addressSpaceLimit = 24 * MiB},
         Expect::ConvertedOrNoMemory,
         "",
         0,
         false,
         true},
        {"raw, 48 MiB of address space",
         rawImage,
         {.addressSpaceLimit = 48 * MiB},
         Expect::ConvertedOrNoMemory,
         "",
         0,
         false,
         true},
        {"run-length, 8 MiB of address space",
         rleImage,
         {.addressSpaceLimit = 8 * MiB},
         Expect::ConvertedOrNoMemory,
         "",
         0,
         false,
         true},
        {"run-length, 16 MiB of address space",
         rleImage,
         {.addressSpaceLimit = 16 * MiB},
         Expect::ConvertedOrNoMemory,
         "",
         0,
         false,
         true},
        {"run-length, 24 MiB of address space",
         rleImage,
         {.addressSpaceLimit = 24 * MiB},
         Expect::ConvertedOrNoMemory,
         "",
         0,
         false,
         true},
        {"run-length, 48 MiB of address space",
         rleImage,
         {.addressSpaceLimit = 48 * MiB},
         Expect::ConvertedOrNoMemory,
         "",
         0,
         false,
         true},
        {"raw, one process", rawImage, {.processLimit = 1}, Expect::Converted, "", 0, true, true},
        {"run-length, one process",
         rleImage,
         {.processLimit = 1},
         Expect::Converted,
         "",
         0,
         true,
         true},
        {"raw, cut short once loaded",
         rawImage,
         {.holdPoint = "loaded", .atHold = truncateInput},
         Expect::Message,
         "Error reading input file!"},
        {"raw, cut short while the output is written",
         rawImage,
         {.holdPoint = "created", .atHold = truncateInput},
         Expect::Message,
         "Error reading input file!"},
        {"run-length, cut short once loaded",
         rleImage,
         {.holdPoint = "loaded", .atHold = truncateInput},
         Expect::Message,
         "Error reading input file!"},
        {"SIGINT once loaded",
         rawImage,
         {.holdPoint = "loaded", .atHold = sendSignal(SIGINT)},
         Expect::Signal,
         "",
         SIGINT},
        {"SIGINT while the output is written",
         rawImage,
         {.holdPoint = "created", .atHold = sendSignal(SIGINT)},
         Expect::Signal,
         "",
         SIGINT},
        {"SIGTERM while the output is written",
         rleImage,
         {.holdPoint = "created", .atHold = sendSignal(SIGTERM)},
         Expect::Signal,
         "",
         SIGTERM},
        {"SIGTERM with every byte written",
         rawImage,
         {.holdPoint = "written", .atHold = sendSignal(SIGTERM)},
         Expect::Signal,
         "",
         SIGTERM},
        // Past every handler: where the output is an unnamed file nothing is left behind,
        // the space set aside for the include included.
        {"SIGKILL with every byte written",
         rawImage,
         {.holdPoint = "written", .atHold = sendSignal(SIGKILL)},
         Expect::Signal,
         "",
         SIGKILL},
        {"SIGHUP while the output is written",
         rawImage,
         {.holdPoint = "created", .atHold = sendSignal(SIGHUP)},
         Expect::Signal,
         "",
         SIGHUP},
        {"a FIFO for input",
         rleImage,
         {.fifoInput = std::pair{"big.tga", rle}},
         Expect::Converted,
         ""},
    };
    const std::string rawInclude = referenceInclude(raw);
    const std::string rleInclude = referenceInclude(rle);
    for (const FaultCase& c : cases) {
        if (c.needsRoot && geteuid() != 0) {
            std::cout << "skipped \"" << c.name << "\": only root can run as another user\n";
            continue;
        }
        if (c.needsRoot &&
            (!othersCanRun(MORVIDEX_BINARY) || !othersCanRun(fs::temp_directory_path()))) {
            std::cout << "skipped \"" << c.name << "\": the user nobody cannot reach "
                      << MORVIDEX_BINARY << " or " << fs::temp_directory_path() << "\n";
            continue;
        }
        if (c.signal == SIGKILL && !unnamedFilesWork(fs::temp_directory_path())) {
            std::cout << "skipped \"" << c.name << "\": " << fs::temp_directory_path()
                      << " has no unnamed files (O_TMPFILE), so a killed run leaves its "
                         "temporary file\n";
            continue;
        }
        if (c.unsanitized && kSanitized) {
            std::cout << "skipped \"" << c.name << "\" under the sanitizers\n";
            continue;
        }
        ScratchDir dir;
        const std::string image = c.image();
        if (c.limits.fifoInput) {
            ASSERT_EQ(mkfifo((dir / "big.tga").c_str(), 0644), 0);
        } else {
            writeFile(dir / "big.tga", image);
        }
        writeFile(dir / "big.inc", kEarlier);
        const RunResult run = runMorvidex(dir.path(), {"big.tga"}, c.limits);
        const auto after = snapshot(dir.path());
        EXPECT_EQ(after.size(), 2u) << c.name << ": a temporary file is left";
        const std::string include = readFile(dir / "big.inc");
        const bool converted = run.status == 0 && run.out.empty();
        const std::string& expected = &image == &raw || image == raw ? rawInclude : rleInclude;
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

}  // namespace
}  // namespace morvidex::test
