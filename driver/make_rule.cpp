// Writing a dependency rule for make and the build systems that read its rules.
#include "driver/make_rule.h"

namespace morvidex {

namespace {

std::string escaped(const std::string& path) {
    std::string text;
    size_t backslashes = 0;  // the run of backslashes just written
    for (char ch : path) {
        if (ch == ' ' || ch == '#') {
            text.append(backslashes, '\\');  // each one before the blank is doubled
            text += '\\';
        } else if (ch == ':' || ch == '*' || ch == '?' || ch == '[') {
            text += '\\';
        } else if (ch == '$') {
            text += '$';
        }
        text += ch;
        backslashes = ch == '\\' ? backslashes + 1 : 0;
    }
    return text;
}

}  // namespace

std::string makeRule(std::span<const std::string> outputs, std::span<const std::string> inputs,
                     bool phony) {
    std::string rule;
    for (const std::string& output : outputs) {
        rule += rule.empty() ? "" : " ";
        rule += escaped(output);
    }
    rule += ":";
    for (const std::string& input : inputs) {
        rule += ' ';
        rule += escaped(input);
    }
    rule += '\n';
    for (size_t i = 0; phony && i < inputs.size(); ++i) {
        rule += '\n';
        rule += escaped(inputs[i]);
        rule += ":\n";
    }
    return rule;
}

std::optional<std::string> unwritableInRule(std::string_view name, bool target) {
    for (char ch : name) {
        if (ch == '\n') {
            return "a newline";
        }
        if (ch == '\t') {
            return "a tab";
        }
        if (ch == ';' || ch == '=' || ch == '|' || (target && ch == '%')) {
            return std::string{'\'', ch, '\''};
        }
    }
    if (name.ends_with('\\')) {
        return "a backslash at its end";
    }
    if (name.find('\\') != std::string_view::npos &&
        name.find_first_of(":*?[") != std::string_view::npos) {
        return "a backslash with ':' or a wildcard";
    }
    return std::nullopt;
}

}  // namespace morvidex
