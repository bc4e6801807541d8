// The make rule a --depfile holds: "OUTPUT: INPUT..." and a newline.
#pragma once

#include <span>
#include <string>

namespace morvidex {

// Each path escaped as make reads it: a blank as "\ ", '#' as "\#", '$' as "$$".
std::string makeRule(const std::string& output, std::span<const std::string> inputs);

}  // namespace morvidex
