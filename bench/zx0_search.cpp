// The ZX0 packer's quick search (what the converter uses) against its thorough one (every
// match at every length, four times the ways of arriving kept), on the blocks given as files:
// their bytes, each search's packed bytes and time, and how far the quick one is over.
//   zx0_search BLOCK...
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "pack/zx0.h"

int main(int argc, char** argv) {
    using morvidex::packZx0;
    using morvidex::Zx0Search;
    size_t raw = 0, quick = 0, thorough = 0;
    double quickMs = 0, thoroughMs = 0;
    for (int k = 1; k < argc; ++k) {
        std::ifstream file(argv[k], std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file),
                                         std::istreambuf_iterator<char>()};
        const auto start = std::chrono::steady_clock::now();
        quick += packZx0(bytes).size();
        const auto middle = std::chrono::steady_clock::now();
        thorough += packZx0(bytes, Zx0Search::Thorough).size();
        const auto end = std::chrono::steady_clock::now();
        quickMs += std::chrono::duration<double, std::milli>(middle - start).count();
        thoroughMs += std::chrono::duration<double, std::milli>(end - middle).count();
        raw += bytes.size();
    }
    std::printf("%zu %zu %zu %+.2f %.0f %.0f\n", raw, quick, thorough,
                thorough > 0
                    ? 100.0 * static_cast<double>(quick) / static_cast<double>(thorough) - 100
                    : 0.0,
                quickMs, thoroughMs);
    return 0;
}
