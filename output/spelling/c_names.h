// Names a C or C++ compiler accepts as the stem of the header's identifiers.
#pragma once

#include <string_view>

namespace morvidex {

// Letters, digits and '_', not starting with a digit, not empty, and not a keyword of C (C89
// to C11) or C++.
bool isCName(std::string_view name);

}  // namespace morvidex
