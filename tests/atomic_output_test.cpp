// The include file appears whole or not at all: every failure leaves the files that were
// there before byte for byte as they were, and no temporary file behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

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

TEST(AtomicOutput, OutputPathOccupiedByADirectory) {
    ScratchDir dir;
    writeFile(dir / "icon.tga", largeImage());
    fs::create_directory(dir / "icon.inc");
    writeFile(dir / "icon.inc" / "keep", "kept");
    const auto before = snapshot(dir.path());
    const RunResult run = runMorvidex(dir.path(), {"icon.tga"});
    EXPECT_EQ(run.out, "Error creating output file!");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(snapshot(dir.path()), before);
}

TEST(AtomicOutput, WriteFailingPartWayLeavesTheOldFile) {
    ScratchDir dir;
    writeFile(dir / "icon.tga", largeImage());
    writeFile(dir / "icon.inc", "the previous include file\r\n");
    const auto before = snapshot(dir.path());
    const RunResult run = runMorvidex(dir.path(), {"icon.tga"}, {.fileSizeLimit = 50000});
    EXPECT_EQ(run.out, "Error writing output file!");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(snapshot(dir.path()), before);
}

TEST(AtomicOutput, InputNamedLikeItsOutputSurvivesAFailedWrite) {
    ScratchDir dir;
    writeFile(dir / "mouse.inc", largeImage());
    const auto before = snapshot(dir.path());
    const RunResult run = runMorvidex(dir.path(), {"mouse.inc"}, {.fileSizeLimit = 50000});
    EXPECT_EQ(run.out, "Error writing output file!");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(snapshot(dir.path()), before);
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
