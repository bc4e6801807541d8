// The test builds' pause points.
#include "platform/test_hold.h"

#ifdef MORVIDEX_TEST_HOOKS
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#endif

namespace morvidex {

// In builds with the test hooks, environment variables pause the run at a chosen point or ask for
// named temporaries; otherwise both functions do nothing or answer false. MORVIDEX_HOLD is
// "point:file", and the run waits there while the file exists.
void holdAt([[maybe_unused]] const char* point) {
#ifdef MORVIDEX_TEST_HOOKS
    const char* setting = std::getenv("MORVIDEX_HOLD");
    if (setting == nullptr) {
        return;
    }
    const std::string text = setting;
    const size_t colon = text.find(':');
    if (colon == std::string::npos || text.substr(0, colon) != point) {
        return;
    }
    const std::string file = text.substr(colon + 1);
    if (::access(file.c_str(), F_OK) != 0) {
        return;
    }
    std::ofstream(file + ".here").put('1');
    // Removing the file resumes the run; after 30000 sleeps it goes on anyway.
    for (int waited = 0; waited < 30000 && ::access(file.c_str(), F_OK) == 0; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
#endif
}

bool namedTemporariesOnly() {
#ifdef MORVIDEX_TEST_HOOKS
    return std::getenv("MORVIDEX_NAMED_TEMPORARIES") != nullptr;
#else
    return false;
#endif
}

}  // namespace morvidex
