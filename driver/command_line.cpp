// Reading the program's arguments: long options with their values, the a switch, the inputs.
#include "driver/command_line.h"

#include <array>

#include "output/assembler_names.h"

namespace morvidex {

namespace {

enum class Takes { Nothing, Value };

struct LongOption {
    std::string_view name;
    Takes takes;
    std::string_view help;
};

constexpr std::array kLongOptions = {
    LongOption{"output", Takes::Value,
               "  -o, --output=FILE    write the include file to FILE (- for standard output)"},
    LongOption{"output-dir", Takes::Value,
               "      --output-dir=DIR put each include file into DIR instead of beside its input"},
    LongOption{"label", Takes::Value,
               "      --label=NAME     label the data NAMEpalette and NAME (one input)"},
    LongOption{"equates", Takes::Nothing,
               "      --equates        add NAME_width, NAME_height, NAME_colours, NAME_first equ"},
    LongOption{"fatal-warnings", Takes::Nothing,
               "      --fatal-warnings fail, writing nothing, where a warning would be given"},
    LongOption{"depfile", Takes::Value,
               "      --depfile=FILE   write a make rule naming the files the output depends on"},
    LongOption{
        "palette", Takes::Value,
        "      --palette=FILE   number the pixels by this palette (VGA .pal, JASC, .gpl, .act,\r\n"
        "                       an include's block, a colour-mapped TGA or indexed PNG)"},
    LongOption{"nearest", Takes::Nothing,
               "      --nearest        with --palette: colours not in it take the nearest entry"},
    LongOption{"shared-palette", Takes::Nothing,
               "      --shared-palette one palette built from every input, in every include"},
    LongOption{"write-palette", Takes::Value,
               "      --write-palette=FILE  write the palette the run used (all 256 DAC entries)"},
    LongOption{"palette-format", Takes::Value,
               "      --palette-format=vga|jasc|gimp|act|asm  its format (else by extension)"},
    LongOption{"no-palette", Takes::Nothing,
               "      --no-palette     leave the palette block out of the include files"},
    LongOption{"transparent", Takes::Value,
               "      --transparent=RRGGBB  pixels of this colour are transparent"},
    LongOption{"transparent-index", Takes::Value,
               "      --transparent-index=N  with a palette: the number of transparent pixels"},
    LongOption{"help", Takes::Nothing, "      --help           print this text and exit"},
    LongOption{"version", Takes::Nothing, "      --version        print the version and exit"},
};

bool isSwitchWord(std::string_view word) {
    if (word.starts_with('-')) {
        return word != "-";
    }
    return word.starts_with('/') && word.find('/', 1) == std::string_view::npos;
}

std::optional<std::string_view> findSwitchValue(std::span<const std::string_view> switches,
                                                std::string_view mark) {
    for (std::string_view word : switches) {
        if (word.starts_with(mark)) {
            std::string_view value = word.substr(mark.size());
            return value.substr(0, value.find(' '));
        }
    }
    return std::nullopt;
}

const LongOption* findLongOption(std::string_view name) {
    for (const LongOption& option : kLongOptions) {
        if (option.name == name) {
            return &option;
        }
    }
    return nullptr;
}

// Stores one long option's value; the error text when the value is bad.
std::string apply(std::string_view name, std::string_view value, CommandLineOptions& options) {
    if (value.empty() && name != "label") {
        return "option '--" + std::string(name) + "' needs a value that is not empty";
    }
    if (name == "output") {
        options.output = std::string(value);
    } else if (name == "output-dir") {
        options.outputDir = std::string(value);
    } else if (name == "label") {
        if (!isAssemblerName(value)) {
            return "option '--label': '" + std::string(value) +
                   "' is not a name every assembler accepts (letters, digits and _, not starting"
                   " with a digit, not a register, instruction or directive)";
        }
        options.label = std::string(value);
    } else if (name == "depfile") {
        options.depfile = std::string(value);
    } else if (name == "palette") {
        options.palette = std::string(value);
    } else if (name == "write-palette") {
        options.writePalette = std::string(value);
    } else if (name == "palette-format") {
        if (value != "vga" && value != "jasc" && value != "gimp" && value != "act" &&
            value != "asm") {
            return "option '--palette-format': '" + std::string(value) +
                   "' is not vga, jasc, gimp, act or asm";
        }
        options.paletteFormat = std::string(value);
    } else if (name == "transparent") {
        uint32_t rgb = 0;
        for (char ch : value) {
            const int digit = ch >= '0' && ch <= '9'   ? ch - '0'
                              : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                              : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                                                       : -1;
            if (digit < 0) {
                rgb = UINT32_MAX;
                break;
            }
            rgb = rgb << 4 | static_cast<uint32_t>(digit);
        }
        if (value.size() != 6 || rgb > 0xFFFFFF) {
            return "option '--transparent': '" + std::string(value) +
                   "' is not a colour RRGGBB of six hexadecimal digits";
        }
        options.transparent = rgb;
    } else if (name == "transparent-index") {
        unsigned number = 0;
        for (char ch : value) {
            number =
                ch >= '0' && ch <= '9' && number < 1000 ? number * 10 + unsigned(ch - '0') : 1000;
        }
        if (number > 255) {
            return "option '--transparent-index': '" + std::string(value) +
                   "' is not a number from 0 to 255";
        }
        options.transparentIndex = static_cast<uint8_t>(number);
    }
    return {};
}

void applyFlag(std::string_view name, CommandLineOptions& options) {
    if (name == "equates") {
        options.equates = true;
    } else if (name == "fatal-warnings") {
        options.fatalWarnings = true;
    } else if (name == "nearest") {
        options.nearest = true;
    } else if (name == "shared-palette") {
        options.sharedPalette = true;
    } else if (name == "no-palette") {
        options.noPalette = true;
    } else if (name == "help") {
        options.help = true;
    } else if (name == "version") {
        options.version = true;
    }
}

// Options that cannot go together, or need another.
std::string checkCombination(const CommandLineOptions& options) {
    const size_t inputs = options.inputNames.size();
    if (options.output && options.outputDir) {
        return "options '--output' and '--output-dir' cannot go together";
    }
    if (options.output && inputs > 1) {
        return "option '--output' takes one input, not " + std::to_string(inputs);
    }
    if (options.label && inputs > 1) {
        return "option '--label' takes one input, not " + std::to_string(inputs);
    }
    if (options.depfile && inputs > 1) {
        return "option '--depfile' takes one input, not " + std::to_string(inputs);
    }
    if (options.depfile && options.output == "-") {
        return "option '--depfile' needs an output file, not standard output";
    }
    const bool paletteMode = options.palette || options.sharedPalette;
    if (options.palette && options.sharedPalette) {
        return "options '--palette' and '--shared-palette' cannot go together";
    }
    if (options.nearest && !options.palette) {
        return "option '--nearest' needs '--palette'";
    }
    if (options.transparentIndex && !paletteMode) {
        return "option '--transparent-index' needs '--palette' or '--shared-palette'";
    }
    if (options.paletteFormat && !options.writePalette) {
        return "option '--palette-format' needs '--write-palette'";
    }
    if (options.writePalette && inputs > 1 && !paletteMode) {
        return "option '--write-palette' with several inputs needs '--palette' or "
               "'--shared-palette'";
    }
    if (options.sharedPalette && options.offsetGiven && options.indexOffset == 0) {
        return "option '--shared-palette' needs an offset of 1 or more, for black";
    }
    for (const std::string& input : options.inputNames) {
        if (input == "-" && (!options.label || (!options.output && !options.outputDir))) {
            return "standard input ('-') needs '--label' and '--output' or '--output-dir'";
        }
    }
    return {};
}

}  // namespace

ParsedCommandLine parseCommandLine(std::span<const std::string_view> words) {
    ParsedCommandLine parsed;
    CommandLineOptions& options = parsed.options;
    std::vector<std::string_view> switches;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string_view word = words[i];
        std::string_view name;
        std::optional<std::string_view> value;
        if (word.starts_with("--") && word.size() > 2) {
            name = word.substr(2);
            if (const size_t equals = name.find('='); equals != std::string_view::npos) {
                value = name.substr(equals + 1);
                name = name.substr(0, equals);
            }
        } else if (word == "-o") {
            name = "output";
        } else {
            if (isSwitchWord(word)) {
                switches.push_back(word);
            } else {
                options.inputNames.emplace_back(word);
            }
            continue;
        }
        const LongOption* option = findLongOption(name);
        if (option == nullptr) {
            parsed.error = "unrecognized option '" + std::string(word) + "'";
            return parsed;
        }
        if (option->takes == Takes::Nothing) {
            if (value) {
                parsed.error = "option '--" + std::string(name) + "' doesn't allow a value";
                return parsed;
            }
            applyFlag(name, options);
            continue;
        }
        if (!value) {
            if (i + 1 == words.size()) {
                parsed.error = "option '" + std::string(word) + "' needs a value";
                return parsed;
            }
            value = words[++i];
        }
        if (std::string error = apply(name, *value, options); !error.empty()) {
            parsed.error = error;
            return parsed;
        }
    }
    std::optional<std::string_view> value = findSwitchValue(switches, "/a");
    if (!value) {
        value = findSwitchValue(switches, "-a");
    }
    if (value) {
        options.indexOffset = parseOffsetSwitch(*value);
        options.offsetGiven = true;
    } else if (options.palette) {
        options.indexOffset = 0;  // a given palette's entry k is written k
    }
    if (!options.help && !options.version) {
        parsed.error = checkCombination(options);
    }
    return parsed;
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

std::string_view optionHelp() {
    static const std::string text = [] {
        std::string lines =
            "\r\nReads TGA and PNG images (a PNG by its signature).\r\n\r\nOptions:\r\n";
        lines += "  -a#                  add # to every palette number (default 1; /a# too)\r\n";
        for (const LongOption& option : kLongOptions) {
            lines += std::string(option.help) + "\r\n";
        }
        lines +=
            "\r\nExample: three sprites numbered by one palette, written once for the game:\r\n"
            "  morvidex --shared-palette --no-palette --equates --write-palette=game.pal \\\r\n"
            "      ship.tga rock.tga star.tga\r\n";
        return lines;
    }();
    return text;
}

}  // namespace morvidex
