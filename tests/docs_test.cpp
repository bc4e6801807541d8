// The option table is the one source of the options: every option --help lists has its entry in
// the man page's option list and a row in the command-line chapter, and the man page lists no
// option --help does not.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "tests/test_support.h"

namespace morvidex::test {
namespace {

// The long options a text names, as --name; `escaped` where the text is roff, whose hyphens
// are written \-.
std::set<std::string> longOptionsIn(std::string text, bool escaped) {
    if (escaped) {
        text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
    }
    std::set<std::string> names;
    const std::regex option(R"(--[a-z][a-z0-9-]*)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
         it != std::sregex_iterator(); ++it) {
        names.insert(it->str());
    }
    return names;
}

TEST(Docs, EveryOptionOfTheTableIsInTheManPageAndTheCommandLineChapter) {
    ScratchDir dir;
    const RunResult help = runMorvidex(dir.path(), {"--help"});
    ASSERT_EQ(help.status, 0);
    // --help's option lines: an option after the indent (after "-o, " for the one short name).
    std::set<std::string> listed;
    std::istringstream lines(help.out);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_search(line, match, std::regex(R"(^ +(-o, )?(--[a-z][a-z0-9-]*))"))) {
            listed.insert(match[2]);
        }
    }
    ASSERT_GT(listed.size(), 30u) << help.out;
    // The man page's option list: the first line of each entry (after .TP) of OPTIONS.
    const std::string man = readFile(sourceDir() / "driver" / "morvidex.1");
    const size_t options = man.find(".SH OPTIONS");
    ASSERT_NE(options, std::string::npos);
    std::set<std::string> entries;
    for (size_t at = man.find(".TP\n", options); at != std::string::npos;
         at = man.find(".TP\n", at + 4)) {
        const size_t start = at + 4;
        const std::set<std::string> named =
            longOptionsIn(man.substr(start, man.find('\n', start) - start), true);
        entries.insert(named.begin(), named.end());
    }
    EXPECT_EQ(listed, entries) << "--help and the man page's entries differ";
    const std::string chapter = readFile(sourceDir() / "docs" / "command-line.md");
    for (const std::string& name : listed) {
        EXPECT_NE(chapter.find("`" + name), std::string::npos)
            << name << " has no row in docs/command-line.md";
    }
}

}  // namespace
}  // namespace morvidex::test
