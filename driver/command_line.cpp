// Finding the input name and the a switch among the program's arguments.
#include "driver/command_line.h"

namespace morvidex {

namespace {

bool isSwitchWord(std::string_view word) {
    if (word.starts_with('-')) {
        return true;
    }
    return word.starts_with('/') && word.find('/', 1) == std::string_view::npos;
}

std::optional<std::string_view> findSwitchValue(std::span<const std::string_view> words,
                                                std::string_view mark) {
    for (std::string_view word : words) {
        if (isSwitchWord(word) && word.starts_with(mark)) {
            std::string_view value = word.substr(mark.size());
            return value.substr(0, value.find(' '));
        }
    }
    return std::nullopt;
}

}  // namespace

CommandLineOptions parseCommandLine(std::span<const std::string_view> words) {
    CommandLineOptions options;
    for (std::string_view word : words) {
        if (!isSwitchWord(word)) {
            options.inputName = std::string(word);
            break;
        }
    }
    std::optional<std::string_view> value = findSwitchValue(words, "/a");
    if (!value) {
        value = findSwitchValue(words, "-a");
    }
    if (value) {
        options.indexOffset = parseOffsetSwitch(*value);
    }
    return options;
}

uint8_t parseOffsetSwitch(std::string_view text) {
    uint32_t groups = 0;
    for (char ch : text) {
        auto code = static_cast<uint8_t>(ch);
        if (code >= 'a' && code <= 'z') {
            code = static_cast<uint8_t>(code - 'a' + 'A');
        }
        if (code < '0') {
            break;
        }
        uint32_t digit = code - uint32_t{'0'};
        if (digit >= 10) {
            digit -= 7;
        }
        groups = (groups << 4) | (digit & 0xFF);
    }
    const uint32_t hundreds = (groups >> 8) & 15;
    const uint32_t tens = (groups >> 4) & 15;
    const uint32_t ones = groups & 15;
    return static_cast<uint8_t>(hundreds * 100 + tens * 10 + ones);
}

}  // namespace morvidex
