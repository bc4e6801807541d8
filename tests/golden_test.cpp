// Golden cases in tests/cases: NAME.tga (or NAME.png) with optional NAME.args is run through the
// binary in a fresh directory, beside the case's other files (a palette NAME.pal, say);
// NAME.inc is the expected include file, NAME.out the expected standard output of a refused
// input, NAME.err the expected warnings. All compared byte for byte.
// CTest runs one case per test (MORVIDEX_GOLDEN_CASE names it); run by hand, every case.
#include <gtest/gtest.h>

#include <cstdlib>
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

void checkCase(const fs::path& cases, const std::string& name) {
    const fs::path base = cases / name;
    const std::string extension = fs::exists(base.string() + ".png") ? ".png" : ".tga";
    ASSERT_TRUE(fs::exists(base.string() + extension)) << "no golden case " << name;
    ScratchDir dir;
    for (const auto& entry : fs::directory_iterator(cases)) {
        const std::string kind = entry.path().extension().string();
        if (entry.path().stem() == name && kind != ".inc" && kind != ".out" && kind != ".err" &&
            kind != ".args") {
            fs::copy_file(entry.path(), dir / entry.path().filename());
        }
    }
    std::vector<std::string> arguments = words(readIfPresent(base.string() + ".args"));
    arguments.push_back(name + extension);
    const RunResult run = runMorvidex(dir.path(), arguments);

    const fs::path expectedInclude = base.string() + ".inc";
    if (fs::exists(expectedInclude)) {
        EXPECT_EQ(run.status, 0) << name;
        EXPECT_TRUE(sameBytes(readFile(expectedInclude), readFile(dir / (name + ".inc")))) << name;
    } else {
        EXPECT_EQ(run.status, 1) << name;
        EXPECT_FALSE(fs::exists(dir / (name + ".inc"))) << name;
    }
    EXPECT_TRUE(sameBytes(readIfPresent(base.string() + ".out"), run.out)) << name;
    EXPECT_TRUE(sameBytes(readIfPresent(base.string() + ".err"), run.err)) << name;
}

TEST(Golden, CaseMatchesByteForByte) {
    const fs::path cases = sourceDir() / "tests" / "cases";
    if (const char* one = std::getenv("MORVIDEX_GOLDEN_CASE")) {
        checkCase(cases, one);
        return;
    }
    bool any = false;
    for (const auto& entry : fs::directory_iterator(cases)) {
        if (entry.path().extension() == ".tga" || entry.path().extension() == ".png") {
            checkCase(cases, entry.path().stem().string());
            any = true;
        }
    }
    EXPECT_TRUE(any) << "the folder holds no cases: " << cases;
}

}  // namespace
}  // namespace morvidex::test
