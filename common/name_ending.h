// Whether a file name ends in an extension, letters compared without regard to case, as
// file names on DOS and Windows are: "ART.PNG" ends in ".png".
#pragma once

#include <cstddef>
#include <string_view>

namespace morvidex {

// `extension` is given in lower case.
inline bool endsWith(std::string_view name, std::string_view extension) {
    if (name.size() < extension.size()) {
        return false;
    }
    const std::string_view tail = name.substr(name.size() - extension.size());
    for (size_t i = 0; i < tail.size(); ++i) {
        const char ch =
            tail[i] >= 'A' && tail[i] <= 'Z' ? static_cast<char>(tail[i] + 32) : tail[i];
        if (ch != extension[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace morvidex
