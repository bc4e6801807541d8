// What stands at an output's name decides how it is written: a regular file is replaced whole,
// a symbolic link is followed to the file it leads to, and a FIFO or a device is written into
// as it is, never replaced.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace morvidex::test {
namespace {

// Runs `script` by sh in `dir`, morvidex as $M, its output into `log`; its exit status, or -1
// where it did not exit.
int runScript(const fs::path& dir, const std::string& script, const std::string& log) {
    const std::string command = "cd '" + dir.string() +
                                "' && M='" MORVIDEX_BINARY "' timeout 20 sh -c '" + script +
                                "' > " + log + " 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(OutputNames, WhatStandsAtTheNameIsKept) {
    struct Case {
        const char* name;
        std::string setup;    // made before the run
        std::string command;  // the run
        std::string check;    // true afterwards (plain.inc is the include for ship.tga)
        bool needsRoot = false;
    };
    const std::vector<Case> cases = {
        {"a FIFO for the include, with --keep-unchanged", "mkfifo ship.inc",
         "(cat ship.inc > got &) ; $M --keep-unchanged ship.tga && sleep 0.2",
         "test -p ship.inc && cmp got plain.inc"},
        {"a FIFO for the depfile, with --keep-unchanged", "mkfifo ship.d",
         "(cat ship.d > got &) ; $M --keep-unchanged --depfile=ship.d ship.tga && sleep 0.2",
         "test -p ship.d && printf \"ship.inc: ship.tga\\n\" | cmp - got && cmp ship.inc "
         "plain.inc"},
        {"a FIFO for the include, with no option", "mkfifo ship.inc",
         "(cat ship.inc > got &) ; $M ship.tga && sleep 0.2",
         "test -p ship.inc && cmp got plain.inc"},
        {"a link to /dev/null", "ln -s /dev/null ship.inc", "$M ship.tga",
         "test -L ship.inc && test -c /dev/null"},
        {"a device node", "mknod mynull c 1 3", "$M -o mynull ship.tga", "test -c mynull", true},
        {"a link to an include in another folder", "mkdir shared && ln -s shared/ship.inc .",
         "$M ship.tga", "test -L ship.inc && cmp shared/ship.inc plain.inc"},
        {"a link through a link, relative to its folder",
         "mkdir -p a/b && ln -s b/real.inc a/hop.inc && ln -s a/hop.inc ship.inc", "$M ship.tga",
         "test -L ship.inc && test -L a/hop.inc && cmp a/b/real.inc plain.inc && "
         "test \"$(ls -A a/b)\" = real.inc"},
        {"a shared palette by a link, grown",
         "mkdir shared && printf \"JASC-PAL\\r\\n0100\\r\\n1\\r\\n0 0 0\\r\\n\" > shared/game.pal "
         "&& ln -s shared/game.pal game.pal",
         "$M --palette=game.pal --extend --write-palette=game.pal ship.tga",
         "test -L game.pal && grep -q \"^0 0 255\" shared/game.pal"},
        {"a link with --keep-unchanged and the same bytes",
         "mkdir shared && cp plain.inc shared/ship.inc && touch -d 2001-01-01 shared/ship.inc && "
         "ln -s shared/ship.inc .",
         "$M --keep-unchanged ship.tga",
         "test -L ship.inc && test \"$(date -r shared/ship.inc +%Y)\" = 2001"},
        {"a link to a loop", "ln -s ship.inc ship.inc", "! $M ship.tga",
         "test -L ship.inc && grep -qx \"Error creating output file!\" out.txt"},
        {"a link from one input's include to another input",
         "cp ship.tga rock.tga && ln -s ship.tga rock.inc", "! $M ship.tga rock.tga",
         "test -L rock.inc && cmp ship.tga rock.tga && grep -q \"would replace the input\" "
         "out.txt"},
        // A hard link is a second name for the file's bytes: the replaced name gets new bytes,
        // the other name keeps the old ones.
        {"a hard link", "echo old > other.inc && ln other.inc ship.inc", "$M ship.tga",
         "cmp ship.inc plain.inc && echo old | cmp - other.inc"},
    };
    for (const Case& c : cases) {
        if (c.needsRoot && geteuid() != 0) {
            std::cout << "skipped \"" << c.name << "\": only root can make a device node\n";
            continue;
        }
        ScratchDir dir;
        writeFile(dir / "ship.tga", tga24(2, 1, 0x20, {0xFF0000, 0x0000FF}));
        ASSERT_EQ(runMorvidex(dir.path(), {"--label=ship", "-o", "plain.inc", "ship.tga"}).status,
                  0);
        ASSERT_EQ(runScript(dir.path(), c.setup, "setup.txt"), 0) << c.name;
        EXPECT_EQ(runScript(dir.path(), c.command, "out.txt"), 0)
            << c.name << ": " << readFile(dir / "out.txt");
        EXPECT_EQ(runScript(dir.path(), c.check, "check.txt"), 0) << c.name << ": " << c.check;
    }
}

}  // namespace
}  // namespace morvidex::test
