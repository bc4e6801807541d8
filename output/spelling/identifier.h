// The characters a label may have in every language the outputs are for: letters, digits and
// '_', not starting with a digit, not empty. Each language then reserves words of its own.
#pragma once

#include <string_view>

namespace morvidex {

inline bool isIdentifier(std::string_view name) {
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) {
        return false;
    }
    for (char ch : name) {
        const bool letter = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
        if (!letter && !(ch >= '0' && ch <= '9') && ch != '_') {
            return false;
        }
    }
    return true;
}

}  // namespace morvidex
