// The option table is the one source of the options: every option --help lists has its entry in
// the man page's option list and a row in the command-line chapter, and the man page lists no
// option --help does not.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "tests/test_support.h"

namespace morvidex::test {
namespace {

bool isNameCharacter(char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-';
}

// The long options a text names, as --name; `escaped` where the text is roff, whose hyphens
// are written \-.
std::set<std::string> longOptionsIn(std::string text, bool escaped) {
    if (escaped) {
        std::string plain;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '-') {
                continue;
            }
            plain += text[i];
        }
        text = plain;
    }
    std::set<std::string> names;
    for (size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at + 2)) {
        size_t end = at + 2;
        while (end < text.size() && isNameCharacter(text[end])) {
            ++end;
        }
        if (end > at + 2 && text[at + 2] >= 'a' && text[at + 2] <= 'z') {
            names.insert(text.substr(at, end - at));
        }
    }
    return names;
}

// The option a line of --help starts with after its indent (and "-o, " for the one short name),
// or none.
std::optional<std::string> optionOfHelpLine(const std::string& line) {
    size_t at = line.find_first_not_of(' ');
    if (at == std::string::npos || at == 0) {
        return std::nullopt;
    }
    if (line.compare(at, 4, "-o, ") == 0) {
        at += 4;
    }
    if (line.compare(at, 2, "--") != 0 || at + 2 >= line.size() || line[at + 2] < 'a' ||
        line[at + 2] > 'z') {
        return std::nullopt;
    }
    size_t end = at + 2;
    while (end < line.size() && isNameCharacter(line[end])) {
        ++end;
    }
    return line.substr(at, end - at);
}

TEST(Docs, EveryOptionOfTheTableIsInTheManPageAndTheCommandLineChapter) {
    ScratchDir dir;
    const RunResult help = runMorvidex(dir.path(), {"--help"});
    ASSERT_EQ(help.status, 0);
    // --help's option lines: an option after the indent (after "-o, " for the one short name).
    std::set<std::string> listed;
    std::istringstream lines(help.out);
    for (std::string line; std::getline(lines, line);) {
        if (const auto option = optionOfHelpLine(line)) {
            listed.insert(*option);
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
