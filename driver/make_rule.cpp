// Writing a dependency rule for make and the build systems that read its rules.
#include "driver/make_rule.h"

namespace morvidex {

namespace {

std::string escaped(const std::string& path) {
    std::string text;
    for (char ch : path) {
        if (ch == ' ' || ch == '#') {
            text += '\\';
        } else if (ch == '$') {
            text += '$';
        }
        text += ch;
    }
    return text;
}

}  // namespace

std::string makeRule(const std::string& output, std::span<const std::string> inputs) {
    std::string rule = escaped(output) + ":";
    for (const std::string& input : inputs) {
        rule += ' ';
        rule += escaped(input);
    }
    return rule + "\n";
}

}  // namespace morvidex
