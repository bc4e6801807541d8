// The include file appears whole or not at all: every failure leaves the files that were
// there before byte for byte as they were, and no temporary file behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace morvidex::test {
namespace {

// A picture whose include file is far larger than the file-size limit used below.
std::string largeImage() {
    std::vector<uint32_t> stored;
    for (uint32_t i = 0; i < 200 * 200; ++i) {
        stored.push_back((i * 2654435761u) % 7 * 0x203040);
    }
    return tga24(200, 200, 0, stored);
}

// Each fault leaves the directory exactly as it was, with the message and status it names.
TEST(AtomicOutput, FailuresLeaveEveryEarlierFileAsItWas) {
    struct Case {
        const char* name;
        const char* input;
        std::function<void(const ScratchDir&)> prepare;  // what else the directory holds
        RunLimits limits;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"a directory in the output's place",
         "icon.tga",
         [](const ScratchDir& dir) {
             fs::create_directory(dir / "icon.inc");
             writeFile(dir / "icon.inc" / "keep", "kept");
         },
         {},
         "Error creating output file!"},
        {"a write failing part-way",
         "icon.tga",
         [](const ScratchDir& dir) { writeFile(dir / "icon.inc", "the previous include\r\n"); },
         {.fileSizeLimit = 50000},
         "Error writing output file!"},
        {"an input named like its output",
         "mouse.inc",
         [](const ScratchDir&) {},
         {.fileSizeLimit = 50000},
         "Error writing output file!"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        writeFile(dir / c.input, largeImage());
        c.prepare(dir);
        const auto before = snapshot(dir.path());
        const RunResult run = runMorvidex(dir.path(), {c.input}, c.limits);
        EXPECT_EQ(run.out, c.message) << c.name;
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_EQ(snapshot(dir.path()), before) << c.name;
    }
}

TEST(AtomicOutput, FinishedFileHasThePlainCreateMode) {
    ScratchDir dir;
    writeFile(dir / "icon.tga", tga24(1, 1, 0, {0x123456}));
    const mode_t mask = umask(022);
    umask(mask);
    const RunResult run = runMorvidex(dir.path(), {"icon.tga"});
    ASSERT_EQ(run.status, 0);
    struct stat status {};
    ASSERT_EQ(stat((dir / "icon.inc").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask);
    EXPECT_EQ(snapshot(dir.path()).size(), 2u);
}

}  // namespace
}  // namespace morvidex::test
