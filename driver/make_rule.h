// The make rule a --depfile holds: "OUTPUT...: INPUT..." and a newline.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace morvidex {

// Each path escaped as GNU make reads it: a blank as "\ " and '#' as "\#" (a backslash before
// either doubled, as gcc does), ':', '*', '?' and '[' after a backslash, '$' as "$$".
// With `phony`, an empty rule follows for each input, as gcc -MP writes them, so that make
// goes on where an input is deleted or renamed.
std::string makeRule(std::span<const std::string> outputs, std::span<const std::string> inputs,
                     bool phony = false);

// What in a rule's name make cannot read, however escaped, as a message names it: a newline or
// tab, ';', '=' or '|', '%' in a target, a backslash at the name's end (it would escape what
// follows), or one in a name with ':' or a wildcard (make and its globbing read backslashes
// there each their own way). None when the name can be written.
std::optional<std::string> unwritableInRule(std::string_view name, bool target);

}  // namespace morvidex
