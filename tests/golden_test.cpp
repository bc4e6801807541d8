// Golden cases in tests/cases: NAME.tga with optional NAME.args is run through the binary in
// a fresh directory; NAME.inc is the expected include file, NAME.out the expected standard
// output of a refused input, NAME.err the expected warnings. All compared byte for byte.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace morvidex::test {
namespace {

std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> result;
    for (std::string word; in >> word;) {
        result.push_back(word);
    }
    return result;
}

std::string readIfPresent(const fs::path& path) {
    return fs::exists(path) ? readFile(path) : std::string();
}

TEST(Golden, EveryCaseMatchesByteForByte) {
    const fs::path cases = sourceDir() / "tests" / "cases";
    int checked = 0;
    for (const auto& entry : fs::directory_iterator(cases)) {
        if (entry.path().extension() != ".tga") {
            continue;
        }
        const std::string name = entry.path().stem().string();
        const fs::path base = cases / name;
        ScratchDir dir;
        fs::copy_file(entry.path(), dir / (name + ".tga"));
        std::vector<std::string> arguments = words(readIfPresent(base.string() + ".args"));
        arguments.push_back(name + ".tga");
        const RunResult run = runMorvidex(dir.path(), arguments);

        const fs::path expectedInclude = base.string() + ".inc";
        if (fs::exists(expectedInclude)) {
            EXPECT_EQ(run.status, 0) << name;
            EXPECT_TRUE(sameBytes(readFile(expectedInclude), readFile(dir / (name + ".inc"))))
                << name;
        } else {
            EXPECT_EQ(run.status, 1) << name;
            EXPECT_FALSE(fs::exists(dir / (name + ".inc"))) << name;
        }
        EXPECT_TRUE(sameBytes(readIfPresent(base.string() + ".out"), run.out)) << name;
        EXPECT_TRUE(sameBytes(readIfPresent(base.string() + ".err"), run.err)) << name;
        ++checked;
    }
    EXPECT_GE(checked, 14);
}

}  // namespace
}  // namespace morvidex::test
