// The make rule a --depfile holds: "OUTPUT: INPUT..." and a newline.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace morvidex {

// Each path escaped as GNU make reads it: a blank as "\ " and '#' as "\#" (a backslash before
// either doubled, as gcc does), ':', '*', '?' and '[' after a backslash, '$' as "$$".
std::string makeRule(const std::string& output, std::span<const std::string> inputs);

// A character make cannot read in a rule's name, however escaped: a newline or tab, ';', '='
// or '|', and '%' in a target. None when the name can be written.
std::optional<char> unwritableInRule(std::string_view name, bool target);

}  // namespace morvidex
