// The include file appears whole or not at all: every failure leaves the files that were
// there before byte for byte as they were, and no temporary file behind.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "output/blocks/pixel_row_format.h"
#include "tests/test_support.h"

namespace morvidex::test {
namespace {

// `count` pixels of seven colours, black among them.
std::vector<uint32_t> manyColours(uint32_t count) {
    std::vector<uint32_t> stored;
    for (uint32_t i = 0; i < count; ++i) {
        stored.push_back((i * 2654435761u) % 7 * 0x203040);
    }
    return stored;
}

// A picture whose include file is far larger than the file-size limit used below.
std::string largeImage() {
    return tga24(200, 200, 0, manyColours(200 * 200));
}

// Each fault leaves the directory exactly as it was, with the message and status it names.
TEST(AtomicOutput, FailuresLeaveEveryEarlierFileAsItWas) {
    struct Case {
        const char* name;
        const char* input;
        std::function<void(const ScratchDir&)> prepare;  // what else the directory holds
        RunLimits limits;
        const char* message;
        std::vector<std::string> arguments = {};  // the input alone where empty
        std::string image = largeImage();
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
        // Large enough for its rows to be formatted and written on several threads at once.
        {"a write failing part-way through rows written on threads",
         "icon.tga",
         [](const ScratchDir& dir) { writeFile(dir / "icon.inc", "the previous include\r\n"); },
         {.fileSizeLimit = 1000000},
         "Error writing output file!",
         {},
         tga24(1024, 1024, 0, manyColours(1024 * 1024))},
        {"an input named like its output",
         "mouse.inc",
         [](const ScratchDir&) {},
         {.fileSizeLimit = 50000},
         "Error writing output file!"},
        // Every foreseeable failure comes before the first output is renamed into place.
        {"a directory in the depfile's place",
         "icon.tga",
         [](const ScratchDir& dir) {
             writeFile(dir / "icon.inc", "the previous include\r\n");
             fs::create_directory(dir / "deps");
         },
         {},
         "Error creating output file!",
         {"--depfile=deps", "icon.tga"}},
        {"no folder for the written palette",
         "icon.tga",
         [](const ScratchDir& dir) { writeFile(dir / "icon.inc", "the previous include\r\n"); },
         {},
         "Error creating output file!",
         {"--write-palette=nodir/game.pal", "icon.tga"}},
        {"a shared palette, a directory in one include's place",
         "icon.tga",
         [](const ScratchDir& dir) {
             writeFile(dir / "icon.inc", "the previous include\r\n");
             writeFile(dir / "game.pal", "the previous palette");
             writeFile(dir / "rock.tga", tga24(2, 1, 0, {0x123456, 0xFEDCBA}));
             fs::create_directory(dir / "rock.inc");
         },
         {},
         "rock.tga: Error creating output file!\n",
         {"--shared-palette", "--write-palette=game.pal", "icon.tga", "rock.tga"}},
        {"a shared palette, a directory in the palette's place",
         "icon.tga",
         [](const ScratchDir& dir) {
             writeFile(dir / "icon.inc", "the previous include\r\n");
             writeFile(dir / "rock.tga", tga24(2, 1, 0, {0x123456, 0xFEDCBA}));
             fs::create_directory(dir / "game.pal");
         },
         {},
         "game.pal: Error creating output file!\n",
         {"--shared-palette", "--write-palette=game.pal", "icon.tga", "rock.tga"}},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        writeFile(dir / c.input, c.image);
        c.prepare(dir);
        const auto before = snapshot(dir.path());
        const std::vector<std::string> arguments =
            c.arguments.empty() ? std::vector<std::string>{c.input} : c.arguments;
        const RunResult run = runMorvidex(dir.path(), arguments, c.limits);
        EXPECT_EQ(run.out, c.message) << c.name;
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_EQ(snapshot(dir.path()), before) << c.name;
    }
}

// A file system of `bytes` mounted on a folder for the test's length; none where mounting is
// not allowed here.
class SmallFileSystem {
  public:
    SmallFileSystem(const fs::path& folder, uint64_t bytes) : folder_(folder) {
        fs::create_directory(folder);
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0) {
            mounted_ = true;
        } else {
            failure_ = std::strerror(errno);
        }
    }
    ~SmallFileSystem() {
        if (mounted_) {
            ::umount2(folder_.c_str(), MNT_DETACH);
        }
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& failure() const { return failure_; }

  private:
    fs::path folder_;
    bool mounted_ = false;
    std::string failure_;
};

// A 600x600 drawing in 255 colours: its include is over 1 MiB, so the converter sets disk
// space aside for it, more than the include turns out to need.
std::string largeDrawing() {
    std::mt19937 random(7);
    std::vector<uint32_t> palette;
    for (uint32_t i = 0; i < 255; ++i) {
        palette.push_back((random() & 0xFFFFFF) | 0x010000);
    }
    std::vector<uint32_t> stored;
    while (stored.size() < 600 * 600) {
        const uint32_t rgb = random() % 4 == 0 ? 0 : palette[random() % palette.size()];
        stored.insert(stored.end(), 1 + random() % 9, rgb);
    }
    stored.resize(600 * 600);
    return tga24(600, 600, 0, stored);
}

// A disk that fills part-way through the include fails the run and keeps the earlier include;
// one with room for the include converts as usual, whether or not the space asked ahead could
// be set aside, and keeps only what the include uses.
TEST(AtomicOutput, AFileSystemFillingUp) {
    ScratchDir dir;
    writeFile(dir / "art.tga", largeDrawing());
    const RunResult reference = runMorvidex(dir.path(), {"art.tga"});
    ASSERT_EQ(reference.status, 0) << reference.out;
    const std::string include = readFile(dir / "art.inc");
    // Standard output takes the plain writes, with no space set aside: the same bytes.
    const RunResult piped = runMorvidex(dir.path(), {"--label=art", "-o", "-", "art.tga"});
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_TRUE(sameBytes(include, piped.out));
    const uint64_t page = 4096;
    const uint64_t roomForInclude = (include.size() / page + 2) * page;
    const uint64_t askedAhead = 600 * RowFormatter(kAssemblerRows).maxLineBytes(600);
    ASSERT_GT(askedAhead, roomForInclude) << "the second case would not need the space back";

    struct Case {
        const char* name;
        uint64_t size;  // of the file system
        bool fits;
    };
    for (const Case& c : {Case{"the include does not fit", roomForInclude / 2, false},
                          Case{"the include fits, the space asked ahead not", roomForInclude, true},
                          Case{"room for all the space asked ahead", askedAhead * 2, true}}) {
        const SmallFileSystem disk(dir / "disk", c.size);
        if (!disk.mounted()) {
            GTEST_SKIP() << "cannot mount a small file system here (" << disk.failure() << ")";
        }
        writeFile(dir / "disk" / "art.inc", "the previous include\r\n");
        const auto before = snapshot(dir / "disk");
        const RunResult run = runMorvidex(dir.path(), {"-o", "disk/art.inc", "art.tga"});
        if (!c.fits) {
            EXPECT_EQ(run.out, "Error writing output file!") << c.name;
            EXPECT_EQ(run.status, 1) << c.name;
            EXPECT_EQ(snapshot(dir / "disk"), before) << c.name;
            continue;
        }
        EXPECT_EQ(run.status, 0) << c.name << ": " << run.out;
        EXPECT_TRUE(sameBytes(include, readFile(dir / "disk" / "art.inc"))) << c.name;
        EXPECT_EQ(snapshot(dir / "disk").size(), 1u) << c.name;
        struct stat status {};
        ASSERT_EQ(stat((dir / "disk" / "art.inc").c_str(), &status), 0);
        EXPECT_LE(uint64_t(status.st_blocks) * 512, (include.size() + page - 1) / page * page)
            << c.name << ": the space set aside was not given back";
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
