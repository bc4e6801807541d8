// Reading the program's arguments: long options with their values, the a switch, the inputs.
#include "driver/command_line.h"

#include <algorithm>
#include <array>

#include "palette/palette_file.h"
#include "palette/palette_numbers.h"
#include "platform/standard_stream.h"

namespace morvidex {

namespace {

enum class Option {
    Output,
    OutputDir,
    Label,
    Equates,
    FatalWarnings,
    Depfile,
    Palette,
    Nearest,
    SharedPalette,
    WritePalette,
    PaletteFormat,
    NoPalette,
    Transparent,
    TransparentIndex,
    Format,
    Syntax,
    Colours,
    Dither,
    AlphaThreshold,
    OpaqueBlack,
    Frames,
    FrameCount,
    FramesFrom,
    FullNames,
    KeepUnchanged,
    Extend,
    Planar,
    Sprite,
    Cpu,
    Help,
    Version,
};

struct LongOption {
    Option id;
    std::string_view name;
    std::string_view value;  // what its value is, as help names it; empty for a flag
    std::string_view help;   // what it does (a second line indented to the column)
};

// Stands for the names --palette-format takes, in the help line.
constexpr std::string_view kFormatNames = "FORMATS";

constexpr std::array kLongOptions = {
    LongOption{Option::Output, "output", "FILE",
               "write the include file to FILE (- for standard output)"},
    LongOption{Option::OutputDir, "output-dir", "DIR",
               "put each include file into DIR instead of beside its input"},
    LongOption{Option::Label, "label", "NAME", "label the data NAMEpalette and NAME (one input)"},
    LongOption{Option::Equates, "equates", "",
               "add NAME_width, NAME_height, NAME_colours, NAME_first equ"},
    LongOption{Option::FatalWarnings, "fatal-warnings", "",
               "fail, writing nothing, where a warning would be given"},
    LongOption{Option::Depfile, "depfile", "FILE",
               "write a make rule naming the files the output depends on"},
    LongOption{Option::Palette, "palette", "FILE",
               "number the pixels by this palette (VGA .pal, JASC, .gpl, .act,\r\n"
               "                       an include's block, a colour-mapped TGA or indexed PNG)"},
    LongOption{Option::Nearest, "nearest", "",
               "with --palette: colours not in it take the nearest entry"},
    LongOption{Option::SharedPalette, "shared-palette", "",
               "one palette built from every input, in every include"},
    LongOption{Option::WritePalette, "write-palette", "FILE",
               "write the palette the run used (all 256 DAC entries)"},
    LongOption{Option::PaletteFormat, "palette-format", kFormatNames,
               "its format (else by extension)"},
    LongOption{Option::NoPalette, "no-palette", "",
               "leave the palette block out of the include files"},
    LongOption{Option::Transparent, "transparent", "RRGGBB",
               "pixels of this colour (#RRGGBB too) are transparent"},
    LongOption{Option::TransparentIndex, "transparent-index", "N",
               "with a palette: the number of transparent pixels"},
    LongOption{Option::Format, "format", "asm|c|bin",
               "an assembler include (default), a C header .h or raw bytes .bin"},
    LongOption{Option::Syntax, "syntax", "nasm|fasm",
               "with asm: equates as equ (default) or fasm's ="},
    LongOption{Option::Colours, "colours", "N",
               "reduce the picture to at most N palette entries (6-bit colours)"},
    LongOption{Option::Dither, "dither", "MODE",
               "how the error of --colours or --nearest spreads: none (the\r\n"
               "                       default), ordered or floyd-steinberg"},
    LongOption{Option::AlphaThreshold, "alpha-threshold", "A",
               "an alpha below A (0 to 255, default 1) is transparent"},
    LongOption{Option::OpaqueBlack, "opaque-black", "",
               "opaque black is a colour of its own; 0 is transparent only"},
    LongOption{Option::Frames, "frames", "WxH",
               "cut the sheet into frames of W x H, a table of them first"},
    LongOption{Option::FrameCount, "frame-count", "K", "with --frames: the first K frames"},
    LongOption{Option::FramesFrom, "frames-from", "FILE",
               "the frames as a sprite editor's JSON frame data gives them"},
    LongOption{Option::FullNames, "full-names", "",
               "name outputs and labels by the whole file name but its extension"},
    LongOption{Option::Extend, "extend", "",
               "with --palette: colours it lacks take its next free entries"},
    LongOption{Option::Planar, "planar", "",
               "the pixels plane by plane for Mode X (x = p, p+4, ... in plane p)"},
    LongOption{Option::Sprite, "sprite", "rows|runs|compiled",
               "the pixels as rows (default), runs that skip transparent ones,\r\n"
               "                       or code that stores the visible ones"},
    LongOption{Option::Cpu, "cpu", "8086|386",
               "with --sprite=compiled: the instructions it may use (default 8086)"},
    LongOption{Option::KeepUnchanged, "keep-unchanged", "",
               "leave an output whose bytes would not change as it is"},
    LongOption{Option::Help, "help", "", "print this text and exit"},
    LongOption{Option::Version, "version", "", "print the version and exit"},
};

// The names --palette-format takes, joined: "vga|jasc|..." or "vga, jasc, ... or asm".
std::string formatNames(std::string_view separator, std::string_view last) {
    const auto names = paletteFormatNames();
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            text += i + 1 == names.size() ? last : separator;
        }
        text += names[i].name;
    }
    return text;
}

// "  -o, --output=FILE    what it does": the description at column 23, or two blanks after
// a longer option.
std::string helpLine(const LongOption& option) {
    std::string line = option.id == Option::Output ? "  -o, --" : "      --";
    line += option.name;
    if (!option.value.empty()) {
        line += '=';
        line += option.value == kFormatNames ? formatNames("|", "|") : std::string(option.value);
    }
    line.append(line.size() < 23 ? 23 - line.size() : 2, ' ');
    return line + std::string(option.help);
}

bool isSwitchWord(std::string_view word) {
    if (word.starts_with('-')) {
        return !isStandardStream(word);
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

// A value an option takes by name.
template <typename T>
struct Choice {
    std::string_view name;
    T value;
};

template <typename T, size_t N>
std::optional<T> choose(std::string_view name, const std::array<Choice<T>, N>& choices) {
    for (const Choice<T>& choice : choices) {
        if (choice.name == name) {
            return choice.value;
        }
    }
    return std::nullopt;
}

// The names, as an error lists them: "asm, c or bin".
template <typename T, size_t N>
std::string choices(const std::array<Choice<T>, N>& list) {
    std::string text;
    for (size_t i = 0; i < N; ++i) {
        text += i == 0 ? "" : i + 1 == N ? " or " : ", ";
        text += list[i].name;
    }
    return text;
}

// A value of decimal digits alone, up to `most`; none for anything else.
std::optional<unsigned> decimalOf(std::string_view value, unsigned most) {
    unsigned number = 0;
    for (char ch : value) {
        if (ch < '0' || ch > '9') {
            return std::nullopt;
        }
        number = number * 10 + unsigned(ch - '0');
        if (number > most) {
            return std::nullopt;
        }
    }
    return value.empty() ? std::nullopt : std::optional<unsigned>(number);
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
std::optional<std::string> apply(const LongOption& option, std::string_view value,
                                 CommandLineOptions& options) {
    const std::string named = "option '--" + std::string(option.name) + "'";
    const std::string_view original = value;
    if (value.empty() && option.id != Option::Label) {
        return named + " needs a value that is not empty";
    }
    switch (option.id) {
        case Option::Output:
            options.output = std::string(value);
            break;
        case Option::OutputDir:
            options.outputDir = std::string(value);
            break;
        case Option::Label:
            options.label = std::string(value);  // checked once the format is known
            break;
        case Option::Format: {
            constexpr std::array<Choice<OutputFormat>, 3> kFormats = {
                {{"asm", OutputFormat::Asm}, {"c", OutputFormat::C}, {"bin", OutputFormat::Bin}}};
            const auto format = choose(value, kFormats);
            if (!format) {
                return named + ": '" + std::string(value) + "' is not " + choices(kFormats);
            }
            options.format = *format;
            break;
        }
        case Option::Syntax: {
            constexpr std::array<Choice<AsmSyntax>, 2> kSyntaxes = {
                {{"nasm", AsmSyntax::Nasm}, {"fasm", AsmSyntax::Fasm}}};
            const auto syntax = choose(value, kSyntaxes);
            if (!syntax) {
                return named + ": '" + std::string(value) + "' is not " + choices(kSyntaxes);
            }
            options.syntax = *syntax;
            break;
        }
        case Option::Depfile:
            options.depfile = std::string(value);
            break;
        case Option::Palette:
            if (isStandardStream(value)) {
                return named + ": standard input ('-') cannot be a palette; name a file";
            }
            options.palette = std::string(value);
            break;
        case Option::WritePalette:
            options.writePalette = std::string(value);
            break;
        case Option::PaletteFormat:
            options.paletteFormat = paletteFormatNamed(value);
            if (!options.paletteFormat) {
                return named + ": '" + std::string(value) + "' is not " + formatNames(", ", " or ");
            }
            break;
        case Option::Transparent: {
            if (value.starts_with('#')) {
                value.remove_prefix(1);  // #RRGGBB, as GIMP and CSS write it
            }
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
                return named + ": '" + std::string(original) +
                       "' is not a colour RRGGBB of six hexadecimal digits";
            }
            options.transparent = rgb;
            break;
        }
        case Option::TransparentIndex:
        case Option::AlphaThreshold: {
            const std::optional<unsigned> number = decimalOf(value, 255);
            if (!number) {
                return named + ": '" + std::string(value) + "' is not a number from 0 to 255";
            }
            if (option.id == Option::TransparentIndex) {
                options.transparentIndex = static_cast<uint8_t>(*number);
            } else {
                options.alphaThreshold = static_cast<uint8_t>(*number);
            }
            break;
        }
        case Option::Colours: {
            const std::optional<unsigned> number = decimalOf(value, 255);
            if (!number || *number == 0) {
                return named + ": '" + std::string(value) + "' is not a number from 1 to 255";
            }
            options.colours = static_cast<uint16_t>(*number);
            break;
        }
        case Option::Sprite: {
            constexpr std::array<Choice<SpriteForm>, 3> kForms = {
                {{"rows", SpriteForm::Rows},
                 {"runs", SpriteForm::Runs},
                 {"compiled", SpriteForm::Compiled}}};
            const auto form = choose(value, kForms);
            if (!form) {
                return named + ": '" + std::string(value) + "' is not " + choices(kForms);
            }
            options.sprite = *form;
            break;
        }
        case Option::Cpu: {
            constexpr std::array<Choice<Cpu>, 2> kCpus = {
                {{"8086", Cpu::I8086}, {"386", Cpu::I386}}};
            const auto cpu = choose(value, kCpus);
            if (!cpu) {
                return named + ": '" + std::string(value) + "' is not " + choices(kCpus);
            }
            options.cpu = *cpu;
            break;
        }
        case Option::Frames: {
            const size_t by = value.find('x');
            const auto width = decimalOf(value.substr(0, by), 65535);
            const auto height = by == std::string_view::npos
                                    ? std::nullopt
                                    : decimalOf(value.substr(by + 1), 65535);
            if (!width || !height || *width == 0 || *height == 0) {
                return named + ": '" + std::string(value) +
                       "' is not a size WxH of two numbers from 1 to 65535";
            }
            options.frames = {static_cast<uint16_t>(*width), static_cast<uint16_t>(*height)};
            break;
        }
        case Option::FrameCount: {
            const std::optional<unsigned> count = decimalOf(value, 65535);
            if (!count || *count == 0) {
                return named + ": '" + std::string(value) + "' is not a number from 1 to 65535";
            }
            options.frameCount = *count;
            break;
        }
        case Option::FramesFrom:
            if (isStandardStream(value)) {
                return named + ": standard input ('-') cannot be frame data; name a file";
            }
            options.framesFrom = std::string(value);
            break;
        case Option::Dither: {
            constexpr std::array<Choice<Dither>, 3> kDithers = {
                {{"none", Dither::None},
                 {"ordered", Dither::Ordered},
                 {"floyd-steinberg", Dither::FloydSteinberg}}};
            options.dither = choose(value, kDithers);
            if (!options.dither) {
                return named + ": '" + std::string(value) + "' is not " + choices(kDithers);
            }
            break;
        }
        default:
            break;  // flags take no value
    }
    return std::nullopt;
}

void applyFlag(Option id, CommandLineOptions& options) {
    switch (id) {
        case Option::Equates:
            options.equates = true;
            break;
        case Option::FatalWarnings:
            options.fatalWarnings = true;
            break;
        case Option::Nearest:
            options.nearest = true;
            break;
        case Option::SharedPalette:
            options.sharedPalette = true;
            break;
        case Option::NoPalette:
            options.noPalette = true;
            break;
        case Option::OpaqueBlack:
            options.opaqueBlack = true;
            break;
        case Option::FullNames:
            options.fullNames = true;
            break;
        case Option::KeepUnchanged:
            options.keepUnchanged = true;
            break;
        case Option::Extend:
            options.extend = true;
            break;
        case Option::Planar:
            options.planar = true;
            break;
        case Option::Help:
            options.help = true;
            break;
        case Option::Version:
            options.version = true;
            break;
        default:
            break;  // options with a value are applied by apply
    }
}

// --colours, --dither and --opaque-black against the mode: N must fit the numbers the offset
// (and a shared palette's transparent number) leave.
std::optional<std::string> checkColours(const CommandLineOptions& options) {
    const bool paletteMode = options.palette || options.sharedPalette;
    if (options.opaqueBlack && paletteMode) {
        return "option '--opaque-black' is for the default mode (in a palette mode opaque black "
               "is its palette entry)";
    }
    if (options.dither && !options.colours && !options.nearest) {
        return "option '--dither' needs '--colours' or '--nearest'";
    }
    if (!options.colours) {
        return std::nullopt;
    }
    if (options.palette && !options.extend) {
        return "options '--colours' and '--palette' go together only with '--extend' (the "
               "palette is given)";
    }
    const unsigned first = options.indexOffset;
    PaletteNumbers usable(first);
    const std::optional<uint8_t> kept = options.transparentIndex;
    if (options.sharedPalette) {
        usable.keep(kept);
    }
    const size_t free = std::min<size_t>(usable.freeCount(), 255);
    if (*options.colours > free) {
        std::string numbers = "the numbers " + std::to_string(first) + " to 255";
        if (options.sharedPalette && kept && *kept >= first) {
            numbers += " but " + std::to_string(*kept);
        }
        return "option '--colours': " + std::to_string(*options.colours) + " colours do not fit " +
               numbers + " (at most " + std::to_string(free) + ")";
    }
    return std::nullopt;
}

// Options that cannot go together, or need another.
std::optional<std::string> checkCombination(const CommandLineOptions& options) {
    const size_t inputs = options.inputNames.size();
    if (options.syntax && options.format != OutputFormat::Asm) {
        return "option '--syntax' goes with '--format=asm' only";
    }
    if (options.equates && options.format != OutputFormat::Asm) {
        return "option '--equates' goes with '--format=asm' only (a C header always has them)";
    }
    if (options.output && options.outputDir) {
        return "options '--output' and '--output-dir' cannot go together";
    }
    if (options.output && inputs > 1) {
        return "option '--output' takes one input, not " + std::to_string(inputs);
    }
    if (options.label && inputs > 1) {
        return "option '--label' takes one input, not " + std::to_string(inputs);
    }
    if (options.depfile && namesStandardStream(options.output)) {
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
    if (auto error = checkColours(options)) {
        return error;
    }
    if (options.extend && !options.palette) {
        return "option '--extend' needs '--palette'";
    }
    if (options.extend && options.nearest) {
        return "options '--extend' and '--nearest' cannot go together";
    }
    if (options.frames && options.framesFrom) {
        return "options '--frames' and '--frames-from' cannot go together";
    }
    if (options.sprite == SpriteForm::Compiled && options.format != OutputFormat::Asm) {
        return "option '--sprite=compiled' goes with '--format=asm' only (it is code)";
    }
    if (options.cpu && options.sprite != SpriteForm::Compiled) {
        return "option '--cpu' needs '--sprite=compiled'";
    }
    if (options.frameCount && !options.frames) {
        return "option '--frame-count' needs '--frames'";
    }
    for (const std::string& input : options.inputNames) {
        if (isStandardStream(input) &&
            (!options.label || (!options.output && !options.outputDir))) {
            return "standard input ('-') needs '--label' and '--output' or '--output-dir'";
        }
    }
    return std::nullopt;
}

}  // namespace

Outcome<CommandLineOptions> parseCommandLine(std::span<const std::string_view> words) {
    CommandLineOptions options;
    std::vector<std::string_view> switches;
    bool optionsEnded = false;  // after "--" every word is an input
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string_view word = words[i];
        if (optionsEnded) {
            options.inputNames.emplace_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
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
            return Failure{"unrecognized option '" + std::string(word) + "'", {}};
        }
        if (option->value.empty()) {
            if (value) {
                return Failure{"option '--" + std::string(name) + "' doesn't allow a value", {}};
            }
            applyFlag(option->id, options);
            continue;
        }
        if (!value) {
            if (i + 1 == words.size()) {
                return Failure{"option '" + std::string(word) + "' needs a value", {}};
            }
            value = words[++i];
        }
        if (auto error = apply(*option, *value, options)) {
            return Failure{std::move(*error), {}};
        }
    }
    if (options.label) {
        const std::string& label = *options.label;
        const bool header = options.format == OutputFormat::C;
        if (header && !isLabelFor(options.format, label)) {
            return Failure{"option '--label': '" + label +
                               "' is not a name C and C++ accept (letters, digits and _, not"
                               " starting with a digit, not a keyword)",
                           {}};
        }
        if (!header && !isLabelFor(options.format, label)) {
            return Failure{"option '--label': '" + label +
                               "' is not a name every assembler accepts (letters, digits and _,"
                               " not starting with a digit, not a register, instruction or"
                               " directive)",
                           {}};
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
        if (auto error = checkCombination(options)) {
            return Failure{std::move(*error), {}};
        }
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

std::string_view optionHelp() {
    static const std::string text = [] {
        std::string lines =
            "\r\nReads TGA and PNG images (a PNG by its signature).\r\n\r\nOptions:\r\n";
        lines += "  -a#                  add # to every palette number (default 1; /a# too)\r\n";
        for (const LongOption& option : kLongOptions) {
            lines += helpLine(option) + "\r\n";
        }
        lines +=
            "\r\nAfter '--' every word is an input.\r\n"
            "\r\nExample: three sprites numbered by one palette, written once for the game:\r\n"
            "  morvidex --shared-palette --no-palette --equates --write-palette=game.pal \\\r\n"
            "      ship.tga rock.tga star.tga\r\n";
        return lines;
    }();
    return text;
}

}  // namespace morvidex
