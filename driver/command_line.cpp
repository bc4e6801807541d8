// Reading the program's arguments: long options with their values, the a switch, the inputs.
#include "driver/command_line.h"

#include <algorithm>
#include <array>

#include "driver/tiled_input.h"
#include "palette/palette_file.h"
#include "palette/palette_numbers.h"
#include "platform/standard_stream.h"

namespace morvidex {

namespace {

// What the words of the command line set before the run's plan is made of them: the options,
// and the raw words of the choices that become one typed mode (how pixels are numbered, the
// form of the blocks) once the rules have checked them.
struct Words {
    // Setters write straight into this member, except for the choices held raw in the members
    // below. parseCommandLine returns it alone, so a raw word reaches the run only through
    // settleModes.
    CommandLineOptions options;
    std::optional<std::string> palette;    // --palette
    bool nearest = false;                  // --nearest
    bool sharedPalette = false;            // --shared-palette
    bool extend = false;                   // --extend
    bool indexed = false;                  // --indexed
    SpriteForm sprite = SpriteForm::Rows;  // --sprite
    // Stays empty when --cpu is not given, which lets the rules refuse a --cpu without compiled
    // sprites; settleModes puts in the 8086 where compiled sprites name none.
    std::optional<Cpu> cpu;                // --cpu
};

// Sets what an option says from its value (empty for a flag); the error text when the value
// is bad. `named` is "option '--NAME'", as errors begin.
using Setter = std::optional<std::string> (*)(std::string_view value, const std::string& named,
                                              Words& words);

// One row of kLongOptions, which serves both parseCommandLine and the help text. The name is held
// without its dashes and in the British spelling, because findLongOption turns the typed name into
// that spelling before it compares.
struct LongOption {
    std::string_view name;
    // Emptiness also steers the parsing: a flag refuses "=value" and leaves the next word alone,
    // while any other option takes the next word when its own word holds no "=".
    std::string_view value;  // what its value is, as help names it; empty for a flag
    std::string_view help;   // what it does (a second line indented to the column)
    // A plain function pointer, so that the table can be constexpr: a setter is a function, a
    // template instance or a lambda that captures nothing, and reaches its target through the
    // Words it is handed.
    Setter set;
    // Read by helpLine alone. parseCommandLine matches the word -o itself, so setting this on
    // another row changes the help text and not what is accepted.
    bool shortO = false;      // -o is its short form
    // Without it parseCommandLine refuses an empty value before the setter is called, so the other
    // setters that store text as it is never see one.
    bool emptyValue = false;  // an empty value is one it takes
};

// Stands for the names --palette-format takes, in the help line.
constexpr std::string_view kFormatNames = "FORMATS";

// A value an option takes by name.
template <typename T>
struct Choice {
    std::string_view name;
    T value;
};

// Names match whole and by case: "asm" is found, "ASM" and "as" are not. A miss gives none and
// leaves the wording of the error to setChoice.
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
        // The first name is tested for before the last, so a list of one gets no separator. For
        // three names the pieces are "", ", " and " or "; for two, "" and " or ", as in "nasm or
        // fasm".
        text += i == 0 ? "" : i + 1 == N ? " or " : ", ";
        text += list[i].name;
    }
    return text;
}

// Stores the choice `value` names in `field`; the error text when it names none.
template <typename T, size_t N>
std::optional<std::string> setChoice(std::string_view value, const std::string& named,
                                     const std::array<Choice<T>, N>& list, T& field) {
    const std::optional<T> chosen = choose(value, list);
    if (!chosen) {
        return named + ": '" + std::string(value) + "' is not " + choices(list);
    }
    // Reached for a known name only, so on an error the field keeps what it held. Setters whose
    // option may also be absent pass a local here and copy it into their optional afterwards.
    field = *chosen;
    return std::nullopt;
}

// A value of decimal digits alone, up to `most`; none for anything else.
std::optional<unsigned> decimalOf(std::string_view value, unsigned most) {
    // Signs, blanks and an "x" fail as non-digits, while leading zeros pass: "007" is 7. With 255
    // as the limit, "256" goes 2, 25, 256 and is refused at its last digit.
    unsigned number = 0;
    for (char ch : value) {
        if (ch < '0' || ch > '9') {
            return std::nullopt;
        }
        number = number * 10 + unsigned(ch - '0');
        // Tested after each digit, not once at the end, so a long run of digits cannot wrap round
        // to a small number. The callers' limits reach 65535, and ten times that plus 9 still fits
        // an unsigned.
        if (number > most) {
            return std::nullopt;
        }
    }
    // An empty value leaves the number at 0 without meeting a bad digit, so it has to be told
    // apart from "0" here. That is how "x16" fails as a size and "-5" as a range.
    return value.empty() ? std::nullopt : std::optional<unsigned>(number);
}

// A number from 0 to 255 into `field`; the error text for any other value.
std::optional<std::string> setByte(std::string_view value, const std::string& named,
                                   std::optional<uint8_t>& field) {
    const std::optional<unsigned> number = decimalOf(value, 255);
    if (!number) {
        return named + ": '" + std::string(value) + "' is not a number from 0 to 255";
    }
    // decimalOf has held the number to 255, so the narrowing loses nothing.
    field = static_cast<uint8_t>(*number);
    return std::nullopt;
}

// A file name into `field`; standard input ('-') refused where the file is read as `what`.
std::optional<std::string> setReadFile(std::string_view value, const std::string& named,
                                       std::string_view what, std::optional<std::string>& field) {
    // Tested before the field is set, because elsewhere on the command line the same word is a
    // valid input or output. `what` completes the message, as in "cannot be a palette".
    if (isStandardStream(value)) {
        return named + ": standard input ('-') cannot be " + std::string(what) + "; name a file";
    }
    field = std::string(value);
    return std::nullopt;
}

// Takes six hexadecimal digits in either case, with or without one leading '#', and stores them as
// 0xRRGGBB: "#FF8000" becomes 0xFF8000.
std::optional<std::string> setTransparent(std::string_view value, const std::string& named,
                                          Words& words) {
    // Kept so that the error quotes the word as typed, '#' included, after the prefix has been cut
    // from `value`.
    const std::string_view original = value;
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
            // No six digits can make this number, so it marks a bad character for the test below;
            // without it "12345G" would have the right length and pass as 0x12345.
            rgb = UINT32_MAX;
            break;
        }
        rgb = rgb << 4 | static_cast<uint32_t>(digit);
    }
    // The length is tested as well as the number, because short values such as "FFF" stay in
    // range, and longer ones push their first digits out of the 32 bits and may land in range
    // again.
    if (value.size() != 6 || rgb > 0xFFFFFF) {
        return named + ": '" + std::string(original) +
               "' is not a colour RRGGBB of six hexadecimal digits";
    }
    words.options.transparent = rgb;
    return std::nullopt;
}

// A size WxH of two numbers from 1 to `most`; none for anything else.
std::optional<std::pair<uint16_t, uint16_t>> sizeOf(std::string_view value, unsigned most) {
    // Splits at the first 'x', lower case only. "32x24" gives 32 and 24; in "32x24x2" the second
    // part is "24x2", which decimalOf refuses for its letter.
    const size_t by = value.find('x');
    if (by == std::string_view::npos) {
        return std::nullopt;
    }
    const auto width = decimalOf(value.substr(0, by), most);
    const auto height = decimalOf(value.substr(by + 1), most);
    // decimalOf accepts 0, so a zero side is refused here; the callers can then count on both
    // sides being at least 1.
    if (!width || !height || *width == 0 || *height == 0) {
        return std::nullopt;
    }
    return std::pair{static_cast<uint16_t>(*width), static_cast<uint16_t>(*height)};
}

// Nothing is checked against the picture here, which has not been read yet; only the form and the
// range of the two numbers are.
std::optional<std::string> setFrames(std::string_view value, const std::string& named,
                                     Words& words) {
    words.options.frames = sizeOf(value, 65535);
    if (!words.options.frames) {
        return named + ": '" + std::string(value) +
               "' is not a size WxH of two numbers from 1 to 65535";
    }
    return std::nullopt;
}

// Differs from setFrames in its limit alone. The message takes the limit from the same constant as
// the check, so the two stay in step when it changes.
std::optional<std::string> setTiles(std::string_view value, const std::string& named,
                                    Words& words) {
    words.options.tiles = sizeOf(value, kLargestTile);
    if (!words.options.tiles) {
        return named + ": '" + std::string(value) +
               "' is not a size WxH of two numbers from 1 to " + std::to_string(kLargestTile);
    }
    return std::nullopt;
}

// Declared ahead of its definition because the --palette-format setter inside kLongOptions calls
// it. Its text is joined at run time, so the constexpr table holds kFormatNames instead and
// helpLine swaps the names in.
std::string formatNames(std::string_view separator, std::string_view last);

// A flag of the options, or of the words, set.
template <bool CommandLineOptions::*kField>
std::optional<std::string> setOption(std::string_view, const std::string&, Words& words) {
    // The member is a template argument, so each flag gets a function of its own that fits Setter.
    // It ignores its value and name and cannot fail, which parseCommandLine relies on when it
    // drops a flag's result.
    words.options.*kField = true;
    return std::nullopt;
}
template <bool Words::*kField>
std::optional<std::string> setWord(std::string_view, const std::string&, Words& words) {
    words.*kField = true;
    return std::nullopt;
}

// FIRST-LAST, two numbers from 0 to 255 (or, where `alone` allows, one standing for both).
std::optional<std::pair<unsigned, unsigned>> numberRangeOf(std::string_view text, bool alone) {
    // Splits at the first '-', so "1-2-3" leaves "2-3" as the second number, which is refused. The
    // order of the two numbers is not looked at here: addReserved lets them be equal, addCycle
    // does not.
    const size_t dash = text.find('-');
    if (dash == std::string_view::npos) {
        // With `alone`, "7" gives 7 and 7, a range of one number. --cycle passes false, as
        // rotating a single entry would change nothing.
        const auto number = alone ? decimalOf(text, 255) : std::nullopt;
        return number ? std::optional(std::pair{*number, *number}) : std::nullopt;
    }
    const auto first = decimalOf(text.substr(0, dash), 255);
    const auto last = decimalOf(text.substr(dash + 1), 255);
    return first && last ? std::optional(std::pair{*first, *last}) : std::nullopt;
}

// FIRST-LAST: numbers FIRST to LAST (0 to 255, FIRST up to LAST), or one number alone.
std::optional<std::string> addReserved(std::string_view value, const std::string& named,
                                       std::vector<std::pair<uint8_t, uint8_t>>& reserved) {
    const auto range = numberRangeOf(value, true);
    // "16-31" and "16-16" pass, "31-16" does not. The order matters to loops that run from the
    // first number up to the last, such as the one in coloursBeyondNumbers.
    if (!range || range->first > range->second) {
        return named + ": '" + std::string(value) +
               "' is not FIRST-LAST (numbers 0 to 255, FIRST up to LAST)";
    }
    // Appended, not replaced, so each --reserve adds a range. Ranges are neither sorted nor
    // merged, and two may overlap.
    reserved.emplace_back(static_cast<uint8_t>(range->first), static_cast<uint8_t>(range->second));
    return std::nullopt;
}

// FIRST-LAST[:MS[:reverse]]: entries FIRST to LAST (0 to 255, FIRST below LAST), a step each
// MS milliseconds (1 to 65535; none without), towards lower entries with ":reverse".
std::optional<std::string> addCycle(std::string_view value, const std::string& named,
                                    std::vector<CycleRange>& cycles) {
    // Built before anything is checked, since both refusals below quote the whole value and the
    // same form.
    const std::string refused = named + ": '" + std::string(value) +
                                "' is not FIRST-LAST[:MS[:reverse]] (entries 0 to 255, FIRST "
                                "below LAST, MS from 1 to 65535)";
    const size_t colon = value.find(':');
    // With no colon the position is npos and substr takes the whole value, so "32-47" and
    // "32-47:100" go the same way.
    const auto range = numberRangeOf(value.substr(0, colon), false);
    if (!range || range->first >= range->second) {
        return refused;
    }
    // The rate starts at 0 and stays so when no milliseconds follow, which is how a range without
    // a given speed is told from one with it.
    CycleRange cycle{static_cast<uint8_t>(range->first), static_cast<uint8_t>(range->second), 0,
                     false, true};
    if (colon != std::string_view::npos) {
        std::string_view rest = value.substr(colon + 1);
        const size_t reverse = rest.find(':');
        // For "32-47:100:reverse" the rest is "100:reverse" and `reverse` is 3, so the number is
        // "100" and the tail ":reverse". A colon with nothing after it, as in "32-47:", gives an
        // empty number and is refused.
        const auto ms = decimalOf(rest.substr(0, reverse), 65535);
        if (!ms || *ms == 0 ||
            (reverse != std::string_view::npos && rest.substr(reverse) != ":reverse")) {
            return refused;
        }
        // This is 16384 * 1000 / (60 * MS) rounded to the nearest whole number, half the divisor
        // being added first. For 100 ms it is 16387000 / 6000 = 2731, where plain division would
        // give 2730. The top of the fraction stays below 19 million at 65535 ms, so 32 bits hold
        // it, and MS has been checked not to be 0.
        cycle.rate = (16384u * 1000u + 30 * *ms) / (60 * *ms);
        // The milliseconds are kept beside the rate because the rounding cannot be undone:
        // different values of MS can give one rate.
        cycle.givenMilliseconds = *ms;
        cycle.reverse = reverse != std::string_view::npos;
    }
    // Each --cycle adds a range, in the order of the command line.
    cycles.push_back(cycle);
    return std::nullopt;
}

// A value kept as it is.
template <std::optional<std::string> CommandLineOptions::*kField>
std::optional<std::string> setText(std::string_view value, const std::string&, Words& words) {
    words.options.*kField = std::string(value);
    return std::nullopt;
}

// The options, each with what it sets.
constexpr std::array kLongOptions = {
    LongOption{"output", "FILE", "write the include file to FILE (- for standard output)",
               [](std::string_view value, const std::string&, Words& words) {
                   words.options.output = OutputTarget(std::string(value));
                   return std::optional<std::string>();
               },
               true},
    LongOption{"output-dir", "DIR", "put each include file into DIR instead of beside its input",
               setText<&CommandLineOptions::outputDir>},
    LongOption{"label", "NAME", "label the data NAMEpalette and NAME (one input)",
               setText<&CommandLineOptions::label>, false,
               true},  // the label is checked once the format is known,
    LongOption{"equates", "", "add NAME_width, NAME_height, NAME_colours, NAME_first equ",
               setOption<&CommandLineOptions::equates>},
    LongOption{"fatal-warnings", "", "fail, writing nothing, where a warning would be given",
               setOption<&CommandLineOptions::fatalWarnings>},
    LongOption{"depfile", "FILE", "write a make rule naming the files the output depends on",
               setText<&CommandLineOptions::depfile>},
    LongOption{"phony-targets", "", "with --depfile: an empty rule for each file read",
               setOption<&CommandLineOptions::phonyTargets>},
    LongOption{"palette", "FILE",
               "number the pixels by this palette (VGA .pal, JASC, .gpl, .act,\r\n"
               "                       an include's block, a colour-mapped TGA or indexed PNG)",
               [](std::string_view value, const std::string& named, Words& words) {
                   return setReadFile(value, named, "a palette", words.palette);
               }},
    LongOption{"indexed", "",
               "number each pixel by its palette index as painted (an indexed\r\n"
               "                       picture's own palette, in its order)",
               setWord<&Words::indexed>},
    LongOption{"nearest", "", "with --palette: colours not in it take the nearest entry",
               setWord<&Words::nearest>},
    LongOption{"shared-palette", "", "one palette built from every input, in every include",
               setWord<&Words::sharedPalette>},
    LongOption{"write-palette", "FILE", "write the palette the run used (all 256 DAC entries)",
               setText<&CommandLineOptions::writePalette>},
    LongOption{"palette-format", kFormatNames, "its format (else by extension)",
               [](std::string_view value, const std::string& named, Words& words) {
                   // Holds none for an unknown name, and that same emptiness is the test for the
                   // error, which lists the known names from paletteFormatNames as the help line
                   // does.
                   words.options.paletteFormat = paletteFormatNamed(value);
                   if (!words.options.paletteFormat) {
                       return std::optional<std::string>(named + ": '" + std::string(value) +
                                                         "' is not " + formatNames(", ", " or "));
                   }
                   return std::optional<std::string>();
               }},
    LongOption{"no-palette", "", "leave the palette block out of the include files",
               setOption<&CommandLineOptions::noPalette>},
    LongOption{"transparent", "RRGGBB", "pixels of this colour (#RRGGBB too) are transparent",
               setTransparent},
    LongOption{"transparent-index", "N", "with a palette: the number of transparent pixels",
               [](std::string_view value, const std::string& named, Words& words) {
                   return setByte(value, named, words.options.transparentIndex);
               }},
    LongOption{"reserve", "FIRST-LAST",
               "numbers given no colour by --shared-palette, --extend or one\r\n"
               "                       input's own colours (a game's cycling ranges, its fixed\r\n"
               "                       colours; repeatable)",
               [](std::string_view value, const std::string& named, Words& words) {
                   return addReserved(value, named, words.options.reserved);
               }},
    LongOption{"cycle", "FIRST-LAST[:MS[:reverse]]",
               "entries a game rotates, a step each MS milliseconds\r\n"
               "                       (repeatable; an IFF picture's own ranges come first)",
               [](std::string_view value, const std::string& named, Words& words) {
                   return addCycle(value, named, words.options.cycles);
               }},
    LongOption{
        "format", "asm|c|bin", "an assembler include (default), a C header .h or raw bytes .bin",
        [](std::string_view value, const std::string& named, Words& words) {
            constexpr std::array<Choice<OutputFormat>, 3> kFormats = {
                {{"asm", OutputFormat::Asm}, {"c", OutputFormat::C}, {"bin", OutputFormat::Bin}}};
            // Stored straight into the option, which has a default of its own; the rules can
            // therefore see which format is in force, but not whether --format was given.
            return setChoice(value, named, kFormats, words.options.format);
        }},
    LongOption{"syntax", "nasm|fasm", "with asm: equates as equ (default) or fasm's =",
               [](std::string_view value, const std::string& named, Words& words) {
                   constexpr std::array<Choice<AsmSyntax>, 2> kSyntaxes = {
                       {{"nasm", AsmSyntax::Nasm}, {"fasm", AsmSyntax::Fasm}}};
                   // Goes through a local because the option is optional: left empty it tells the
                   // rules that --syntax was not given, so that a C header is refused only when
                   // the option was really there.
                   AsmSyntax syntax{};
                   auto error = setChoice(value, named, kSyntaxes, syntax);
                   if (!error) {
                       words.options.syntax = syntax;
                   }
                   return error;
               }},
    LongOption{"colours", "N", "reduce the picture to at most N palette entries (6-bit colours)",
               [](std::string_view value, const std::string& named, Words& words) {
                   const std::optional<unsigned> number = decimalOf(value, 255);
                   // decimalOf lets 0 through, so the lower bound is tested here. A second test,
                   // coloursBeyondNumbers, follows once the offset and the palette mode are known.
                   if (!number || *number == 0) {
                       return std::optional<std::string>(named + ": '" + std::string(value) +
                                                         "' is not a number from 1 to 255");
                   }
                   words.options.colours = static_cast<uint16_t>(*number);
                   return std::optional<std::string>();
               }},
    LongOption{"dither", "MODE",
               "how the error of --colours or --nearest spreads: none (the\r\n"
               "                       default), ordered, floyd-steinberg or search",
               [](std::string_view value, const std::string& named, Words& words) {
                   constexpr std::array<Choice<Dither>, 4> kDithers = {
                       {{"none", Dither::None},
                        {"ordered", Dither::Ordered},
                        {"floyd-steinberg", Dither::FloydSteinberg},
                        {"search", Dither::Search}}};
                   Dither dither{};
                   auto error = setChoice(value, named, kDithers, dither);
                   // Filled in even for "none", so --dither=none counts as given and still needs
                   // --colours or --nearest.
                   words.options.dither = error ? std::nullopt : std::optional<Dither>(dither);
                   return error;
               }},
    LongOption{"alpha-threshold", "A", "an alpha below A (0 to 255, default 1) is transparent",
               [](std::string_view value, const std::string& named, Words& words) {
                   std::optional<uint8_t> threshold;
                   auto error = setByte(value, named, threshold);
                   // A value that fails leaves the earlier threshold in place. 0 is accepted and
                   // makes nothing transparent by alpha, since no alpha is below it.
                   words.options.alphaThreshold = threshold.value_or(words.options.alphaThreshold);
                   // Recorded apart from the number because a threshold equal to the default could
                   // not otherwise be told from none given.
                   words.options.alphaThresholdGiven = true;
                   return error;
               }},
    LongOption{"opaque-black", "", "opaque black is a colour of its own; 0 is transparent only",
               setOption<&CommandLineOptions::opaqueBlack>},
    LongOption{"frames", "WxH", "cut the sheet into frames of W x H, a table of them first",
               setFrames},
    LongOption{"frame-count", "K", "with --frames: the first K frames",
               [](std::string_view value, const std::string& named, Words& words) {
                   const std::optional<unsigned> count = decimalOf(value, 65535);
                   if (!count || *count == 0) {
                       return std::optional<std::string>(named + ": '" + std::string(value) +
                                                         "' is not a number from 1 to 65535");
                   }
                   // Only the range is checked here; that --frames is there too is left to the
                   // rules, as the two options may come in either order.
                   words.options.frameCount = *count;
                   return std::optional<std::string>();
               }},
    LongOption{"frames-from", "FILE",
               "the frames as a sprite editor's JSON frame data gives them\r\n"
               "                       (auto: BASE.json beside each input)",
               [](std::string_view value, const std::string& named, Words& words) {
                   return setReadFile(value, named, "frame data", words.options.framesFrom);
               }},
    LongOption{"tiles", "WxH",
               "cut the level into tiles of W x H (1 to 64): each distinct tile\r\n"
               "                       once, as a sheet's frames, and NAME_map of tile numbers",
               setTiles},
    LongOption{"tile-flips", "h|v|hv",
               "with --tiles: a cell equal to a kept tile mirrored takes that tile,\r\n"
               "                       the map's words holding the flips",
               [](std::string_view value, const std::string& named, Words& words) {
                   constexpr std::array<Choice<TileFlips>, 3> kFlips = {
                       {{"h", TileFlips::H}, {"v", TileFlips::V}, {"hv", TileFlips::HV}}};
                   // The flips have a value even when the option is absent, so this flag is what
                   // the rules go by when they ask for --tiles and for rows.
                   words.options.tileFlipsGiven = true;
                   return setChoice(value, named, kFlips, words.options.tileFlips);
               }},
    LongOption{"empty-tile", "", "with --tiles: tile 0 is the wholly transparent tile",
               setOption<&CommandLineOptions::emptyTile>},
    LongOption{"tileset", "FILE",
               "with --tiles: the tile set FILE's cells are tiles 0, 1, 2, ...; a cell\r\n"
               "                       not among them is refused, or added with --extend",
               [](std::string_view value, const std::string& named, Words& words) {
                   return setReadFile(value, named, "a tile set", words.options.tileset);
               }},
    LongOption{"tiles-used", "",
               "with a map made in Tiled: only the tiles its layers use, renumbered",
               setOption<&CommandLineOptions::tilesUsed>},
    LongOption{"write-tiles", "FILE",
               "with --tiles: one tile set for every input, written to FILE (a picture\r\n"
               "                       where FILE ends in .png); the includes hold the maps",
               setText<&CommandLineOptions::writeTiles>},
    LongOption{"untrim", "",
               "with --frames-from: pad each trimmed frame back to its cell instead of\r\n"
               "                       giving its place in it",
               setOption<&CommandLineOptions::untrim>},
    LongOption{"mirror", "", "also write each frame (or the picture) mirrored, as NAME_mirror",
               setOption<&CommandLineOptions::mirror>},
    LongOption{"full-names", "", "name outputs and labels by the whole file name but its extension",
               setOption<&CommandLineOptions::fullNames>},
    LongOption{"extend", "", "with --palette: colours it lacks take its next free entries",
               setWord<&Words::extend>},
    LongOption{"planar", "", "the pixels plane by plane for Mode X (x = p, p+4, ... in plane p)",
               setOption<&CommandLineOptions::planar>},
    LongOption{"sprite", "rows|runs|compiled",
               "the pixels as rows (default), runs that skip transparent ones,\r\n"
               "                       or code that stores the visible ones",
               [](std::string_view value, const std::string& named, Words& words) {
                   constexpr std::array<Choice<SpriteForm>, 3> kForms = {
                       {{"rows", SpriteForm::Rows},
                        {"runs", SpriteForm::Runs},
                        {"compiled", SpriteForm::Compiled}}};
                   return setChoice(value, named, kForms, words.sprite);
               }},
    LongOption{"cpu", "8086|386",
               "with --sprite=compiled: the instructions it may use (default 8086)",
               [](std::string_view value, const std::string& named, Words& words) {
                   constexpr std::array<Choice<Cpu>, 2> kCpus = {
                       {{"8086", Cpu::I8086}, {"386", Cpu::I386}}};
                   Cpu cpu{};
                   auto error = setChoice(value, named, kCpus, cpu);
                   if (!error) {
                       // Set for "8086" too, although that is also what settleModes falls back on,
                       // so that naming it without compiled sprites is still refused.
                       words.cpu = cpu;
                   }
                   return error;
               }},
    LongOption{
        "pack", "rle|lzsa1|zx0",
        "pack each block's rows or runs (examples/unrle.asm,\r\n"
        "                       unlzsa1.asm and unzx0.asm unpack them)",
        [](std::string_view value, const std::string& named, Words& words) {
            constexpr std::array<Choice<PackFormat>, 3> kFormats = {
                {{"rle", PackFormat::Rle}, {"lzsa1", PackFormat::Lzsa1}, {"zx0", PackFormat::Zx0}}};
            PackFormat format{};
            auto error = setChoice(value, named, kFormats, format);
            if (!error) {
                words.options.pack = format;
            }
            return error;
        }},
    LongOption{"keep-unchanged", "", "leave an output whose bytes would not change as it is",
               setOption<&CommandLineOptions::keepUnchanged>},
    LongOption{"help", "", "print this text and exit", setOption<&CommandLineOptions::help>},
    LongOption{"version", "", "print the version and exit",
               setOption<&CommandLineOptions::version>},
};

// The names --palette-format takes, joined: "vga|jasc|..." or "vga, jasc, ... or asm".
std::string formatNames(std::string_view separator, std::string_view last) {
    const auto names = paletteFormatNames();
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            // The separator goes before each name but the first, and the last name gets its own:
            // with ", " and " or " it reads as a sentence, with "|" for both as the help's list of
            // values.
            text += i + 1 == names.size() ? last : separator;
        }
        text += names[i].name;
    }
    return text;
}

// "  -o, --output=FILE    what it does": the description at column 23, or two blanks after
// a longer option.
std::string helpLine(const LongOption& option) {
    // Both beginnings are eight characters wide, so the long names line up whether or not there is
    // a short form.
    std::string line = option.shortO ? "  -o, --" : "      --";
    line += option.name;
    if (!option.value.empty()) {
        line += '=';
        line += option.value == kFormatNames ? formatNames("|", "|") : std::string(option.value);
    }
    // "      --equates" is 15 characters and gets 8 blanks. "      --frames-from=FILE" is 24,
    // already past the column, and gets two. The second lines inside the help texts are indented
    // by hand to the same 23, so a change here means changing them as well.
    line.append(line.size() < 23 ? 23 - line.size() : 2, ' ');
    return line + std::string(option.help);
}

// Tells switches from inputs among the words that are not long options. A lone "-" is an input,
// standard input; any other word starting with '-' is a switch.
bool isSwitchWord(std::string_view word) {
    if (word.starts_with('-')) {
        return !isStandardStream(word);
    }
    // A slash starts both a switch and an absolute path, and a second slash decides: "/a16" is a
    // switch, "/home/ship.tga" an input. A file directly under the root, such as "/ship.tga", is
    // therefore read as a switch.
    return word.starts_with('/') && word.find('/', 1) == std::string_view::npos;
}

// Gives what follows the mark in the first switch that starts with it, by case. "/a16" with the
// mark "/a" gives "16"; a bare "/a" gives an empty value, which is not the same as none.
std::optional<std::string_view> findSwitchValue(std::span<const std::string_view> switches,
                                                std::string_view mark) {
    for (std::string_view word : switches) {
        if (word.starts_with(mark)) {
            std::string_view value = word.substr(mark.size());
            // Cut at the first blank, so a word quoted with blanks in it, "/a16 x", still gives
            // "16". Without a blank, find returns npos and the whole rest is kept. The view points
            // into the caller's words.
            return value.substr(0, value.find(' '));
        }
    }
    return std::nullopt;
}

// The option of that name; an option spelt the British way answers to the American spelling
// too (--colors is --colours), as the tools beside this one spell it.
const LongOption* findLongOption(std::string_view name) {
    std::string british;
    for (size_t at = 0; at < name.size(); ++at) {
        british += name[at];
        // Looks at the four letters ending here and the one after. In "colors" this holds at the
        // second 'o', which gives "colours"; in "colours" the next letter is 'u', so nothing is
        // added twice. The start is clamped to 0 because `at` is unsigned, and substr with a start
        // equal to the length gives an empty view.
        if (name.substr(at + 1, 1) == "r" && name.substr(at > 3 ? at - 3 : 0, 4) == "colo") {
            british += 'u';  // "colo" then "r": the British "colour"
        }
    }
    // The whole name has to match: a shortened option such as --pal is not completed and ends as
    // unrecognized.
    for (const LongOption& option : kLongOptions) {
        if (option.name == british) {
            return &option;
        }
    }
    return nullptr;
}

// --colours against the mode: N must fit the numbers the offset (and a shared palette's
// transparent number) leave.
std::optional<std::string> coloursBeyondNumbers(const Words& words) {
    const CommandLineOptions& options = words.options;
    // The offset is the lowest number a colour can get, so parseCommandLine must have read the -a
    // switch before the rules run.
    const unsigned first = options.indexOffset;
    PaletteNumbers usable(first);
    const std::optional<uint8_t> kept = options.transparentIndex;
    // Only a shared palette loses numbers here, to the transparent index and to --reserve. A
    // single input with --reserve has been turned into this mode before the rules run, so its
    // ranges count as well.
    if (words.sharedPalette) {
        usable.keep(kept);
        for (const auto& [low, high] : options.reserved) {
            // The counter is an unsigned, not a byte like the bounds: with `high` at 255 a byte
            // would wrap to 0 and the loop would not end.
            for (unsigned n = low; n <= high; ++n) {
                usable.keep(n);
            }
        }
    }
    // Held to 255, the most --colours accepts, so the message does not offer a figure that the
    // option itself would refuse.
    const size_t free = std::min<size_t>(usable.freeCount(), 255);
    if (*options.colours <= free) {
        return std::nullopt;
    }
    std::string numbers = "the numbers " + std::to_string(first) + " to 255";
    if (words.sharedPalette && !options.reserved.empty()) {
        // The plain wording can name one number left out and no more, so with reserved ranges the
        // list comes from the same object that did the counting.
        numbers = usable.text();  // named with what --reserve keeps out
    } else if (words.sharedPalette && kept && *kept >= first) {
        // A transparent index below the offset was not among these numbers to begin with, so it is
        // not named as an exception.
        numbers += " but " + std::to_string(*kept);
    }
    return "option '--colours': " + std::to_string(*options.colours) + " colours do not fit " +
           numbers + " (at most " + std::to_string(free) + ")";
}

// A rule on options that cannot go together, or need another: the message where the words
// break it, else none.
using Rule = std::optional<std::string> (*)(const Words& words);

// When `broken`, the message.
std::optional<std::string> unless(bool broken, std::string message) {
    // The message is an argument, so it is built whether or not the rule is broken. A rule's
    // message must not read an option that may be absent; coloursBeyondNumbers, whose text needs
    // N, makes its own test instead.
    return broken ? std::optional<std::string>(std::move(message)) : std::nullopt;
}

// The rules, checked in order: the first broken one is the run's error.
constexpr Rule kRules[] = {
    [](const Words& w) {
        // Tests that the option was given, not its value, so even --syntax=nasm is refused with C
        // or bin.
        return unless(w.options.syntax && w.options.format != OutputFormat::Asm,
                      "option '--syntax' goes with '--format=asm' only");
    },
    [](const Words& w) {
        return unless(
            w.options.equates && w.options.format != OutputFormat::Asm,
            "option '--equates' goes with '--format=asm' only (a C header always has them)");
    },
    [](const Words& w) {
        return unless(w.options.output && w.options.outputDir,
                      "options '--output' and '--output-dir' cannot go together");
    },
    [](const Words& w) {
        const size_t inputs = w.options.inputNames.size();
        // Counted over all inputs, which is why this waits until every word has been read: inputs
        // may follow the option.
        return unless(w.options.output && inputs > 1,
                      "option '--output' takes one input, not " + std::to_string(inputs));
    },
    [](const Words& w) {
        const size_t inputs = w.options.inputNames.size();
        return unless(w.options.label && inputs > 1,
                      "option '--label' takes one input, not " + std::to_string(inputs));
    },
    [](const Words& w) {
        // The order of the tests matters: the output is asked whether it is standard output only
        // once it is known to be there.
        return unless(w.options.depfile && w.options.output && w.options.output->isStandardOutput(),
                      "option '--depfile' needs an output file, not standard output");
    },
    [](const Words& w) {
        return unless(w.options.phonyTargets && !w.options.depfile,
                      "option '--phony-targets' needs '--depfile'");
    },
    [](const Words& w) {
        return unless(w.palette && w.sharedPalette,
                      "options '--palette' and '--shared-palette' cannot go together");
    },
    [](const Words& w) {
        return unless(w.nearest && !w.palette, "option '--nearest' needs '--palette'");
    },
    [](const Words& w) {
        return unless(w.options.transparentIndex && !w.palette && !w.sharedPalette,
                      "option '--transparent-index' needs '--palette' or '--shared-palette'");
    },
    [](const Words& w) {
        return unless(w.options.paletteFormat && !w.options.writePalette,
                      "option '--palette-format' needs '--write-palette'");
    },
    [](const Words& w) {
        return unless(w.options.writePalette && w.options.inputNames.size() > 1 && !w.palette &&
                          !w.sharedPalette,
                      "option '--write-palette' with several inputs needs '--palette' or "
                      "'--shared-palette'");
    },
    [](const Words& w) {
        // Only an offset the user wrote can break this. The remark about black is the reason for
        // the bound: number 0 has to stay out of what the palette gives to the inputs.
        return unless(w.sharedPalette && w.options.offsetGiven && w.options.indexOffset == 0,
                      "option '--shared-palette' needs an offset of 1 or more, for black");
    },
    [](const Words& w) {
        return unless(w.options.opaqueBlack && (w.palette || w.sharedPalette),
                      "option '--opaque-black' is for the default mode (in a palette mode opaque "
                      "black is its palette entry)");
    },
    [](const Words& w) {
        return unless(w.options.dither && !w.options.colours && !w.nearest,
                      "option '--dither' needs '--colours' or '--nearest'");
    },
    [](const Words& w) {
        return unless(w.options.colours && w.palette && !w.extend,
                      "options '--colours' and '--palette' go together only with '--extend' (the "
                      "palette is given)");
    },
    [](const Words& w) { return w.options.colours ? coloursBeyondNumbers(w) : std::nullopt; },
    [](const Words& w) {
        return unless(w.extend && !w.palette, "option '--extend' needs '--palette'");
    },
    [](const Words& w) {
        return unless(w.extend && w.nearest,
                      "options '--extend' and '--nearest' cannot go together");
    },
    [](const Words& w) {
        return unless(w.options.frames && w.options.framesFrom,
                      "options '--frames' and '--frames-from' cannot go together");
    },
    [](const Words& w) {
        const auto& inputs = w.options.inputNames;
        // Standard input has no place on disk for a JSON file to lie beside. With no inputs at all
        // any_of is false, and the rule holds.
        return unless(
            w.options.framesBeside() && std::any_of(inputs.begin(), inputs.end(), isStandardStream),
            "option '--frames-from=auto' needs input files (each one's frame data is "
            "BASE.json beside it)");
    },
    [](const Words& w) {
        return unless(w.options.tiles && w.options.frames,
                      "options '--tiles' and '--frames' cannot go together");
    },
    [](const Words& w) {
        return unless(w.options.tiles && w.options.framesFrom,
                      "options '--tiles' and '--frames-from' cannot go together");
    },
    [](const Words& w) {
        return unless(w.options.tileFlipsGiven && !w.options.tiles,
                      "option '--tile-flips' needs '--tiles'");
    },
    [](const Words& w) {
        const auto& inputs = w.options.inputNames;
        // With no inputs none_of is true, so --empty-tile alone is refused too. One Tiled map
        // among the inputs is enough to satisfy the rule.
        return unless(w.options.emptyTile && !w.options.tiles &&
                          std::none_of(inputs.begin(), inputs.end(), isTiledMapName),
                      "option '--empty-tile' needs '--tiles' or a map made in Tiled");
    },
    [](const Words& w) {
        return unless(w.options.tileFlipsGiven && w.sprite != SpriteForm::Rows,
                      "option '--tile-flips' goes with rows only (runs and compiled code cannot "
                      "be drawn mirrored)");
    },
    [](const Words& w) {
        // Raw bytes have no labels to part the map from the tiles, so the map gets a file of its
        // own, named after the output. With --write-tiles the tiles go elsewhere and the rule does
        // not apply.
        return unless(w.options.tiles && !w.options.writeTiles &&
                          w.options.format == OutputFormat::Bin && w.options.output &&
                          w.options.output->isStandardOutput(),
                      "option '--tiles' with '--format=bin' needs an output file (the map is "
                      "written beside it, as NAME.map)");
    },
    [](const Words& w) {
        const auto& inputs = w.options.inputNames;
        return unless(
            w.options.tilesUsed && std::none_of(inputs.begin(), inputs.end(), isTiledMapName),
            "option '--tiles-used' is for maps made in Tiled (a picture's tiles are "
            "all used)");
    },
    [](const Words& w) {
        return unless(w.options.tileset && !w.options.tiles, "option '--tileset' needs '--tiles'");
    },
    [](const Words& w) {
        return unless(w.options.tileset && !w.palette && !w.sharedPalette,
                      "option '--tileset' needs '--palette' or '--shared-palette' (the tile set "
                      "and the levels are numbered by one palette)");
    },
    [](const Words& w) {
        return unless(w.options.writeTiles && !w.options.tiles,
                      "option '--write-tiles' needs '--tiles'");
    },
    [](const Words& w) {
        // One input is numbered by itself and needs no common palette. With several, a tile's
        // bytes could mean other colours in each level unless one palette numbers them all.
        return unless(w.options.writeTiles && w.options.inputNames.size() > 1 && !w.palette &&
                          !w.sharedPalette,
                      "option '--write-tiles' with several inputs needs '--palette' or "
                      "'--shared-palette' (one tile set is numbered by one palette)");
    },
    [](const Words& w) {
        return unless(w.options.writeTiles && isStandardStream(*w.options.writeTiles),
                      "option '--write-tiles' needs a file, not standard output");
    },
    [](const Words& w) {
        return unless(w.options.untrim && !w.options.framesFrom,
                      "option '--untrim' needs '--frames-from'");
    },
    [](const Words& w) {
        return unless(w.sprite == SpriteForm::Compiled && w.options.format != OutputFormat::Asm,
                      "option '--sprite=compiled' goes with '--format=asm' only (it is code)");
    },
    [](const Words& w) {
        return unless(w.options.pack && w.sprite == SpriteForm::Compiled,
                      "option '--pack' goes with rows and runs only (compiled code is not packed)");
    },
    [](const Words& w) {
        return unless(w.cpu && w.sprite != SpriteForm::Compiled,
                      "option '--cpu' needs '--sprite=compiled'");
    },
    [](const Words& w) {
        return unless(w.options.frameCount && !w.options.frames,
                      "option '--frame-count' needs '--frames'");
    },
    [](const Words& w) {
        // One input numbered by its own colours does not trip this, because parseCommandLine has
        // already set sharedPalette for it. What remains is several inputs without a common
        // palette, or a given palette that takes no new colours.
        return unless(!w.options.reserved.empty() && !w.sharedPalette && !w.extend,
                      "option '--reserve' goes with '--shared-palette' or '--extend' (the "
                      "numbers they give out), or one input numbered by its own colours");
    },
    [](const Words& w) {
        return unless(w.indexed && (w.palette || w.extend || w.nearest || w.options.colours),
                      "option '--indexed' numbers by the picture's own palette: not with "
                      "'--palette', '--extend', '--nearest' or '--colours'");
    },
    [](const Words& w) {
        const CommandLineOptions& o = w.options;
        // settleModes makes the first input the palette of every input, so its name is used as a
        // palette file's; standard input is refused for that here, as setReadFile does for
        // --palette.
        return unless(w.indexed && (o.inputNames.empty() || isStandardStream(o.inputNames[0])),
                      "option '--indexed' takes its palette from the first input, which must be "
                      "a file");
    },
    [](const Words& w) {
        const CommandLineOptions& o = w.options;
        for (const std::string& input : o.inputNames) {
            // Standard input has no name to take a label from and no directory to write beside, so
            // both have to be given. Every input is looked at, not the first alone.
            if (isStandardStream(input) && (!o.label || (!o.output && !o.outputDir))) {
                return std::optional<std::string>(
                    "standard input ('-') needs '--label' and '--output' or '--output-dir'");
            }
        }
        return std::optional<std::string>();
    },
};

// The typed choices the checked words make.
void settleModes(Words& words) {
    // Tried in the order indexed, shared, given, and the first that is set decides; the rules
    // refuse --palette with either of the others. With none of them paletteMode keeps its default,
    // numbering by a picture's own colours.
    CommandLineOptions& options = words.options;
    if (words.indexed) {
        // The first input's palette numbers every input, each pixel by its index.
        options.paletteMode = GivenPaletteMode{options.inputNames[0], Lacking::Refuse};
        // The mode alone looks like --palette with the first input as its file; this flag is what
        // tells a pixel's painted index from a match by colour.
        options.indexed = true;
    } else if (words.sharedPalette) {
        options.paletteMode = SharedPaletteMode{};
    } else if (words.palette) {
        options.paletteMode = GivenPaletteMode{*words.palette, words.nearest  ? Lacking::Nearest
                                                               : words.extend ? Lacking::Extend
                                                                              : Lacking::Refuse};
    }
    switch (words.sprite) {
        case SpriteForm::Rows:
            options.blockForm = RowsForm{};
            break;
        case SpriteForm::Runs:
            options.blockForm = RunsForm{};
            break;
        case SpriteForm::Compiled:
            // The only form that carries a processor, so the choice is dropped with rows and runs,
            // where the rules refuse --cpu.
            options.blockForm = CompiledForm{words.cpu.value_or(Cpu::I8086)};
            break;
    }
}

}  // namespace

// Works in passes whose order matters. The words are read and each value is checked alone; then
// come the label, the offset and the shared palette that --reserve implies; then the rules, which
// see all of these; last the typed modes. The first error ends the call. A repeated option
// replaces its earlier value, except --reserve and --cycle, which add up.
Outcome<CommandLineOptions> parseCommandLine(std::span<const std::string_view> arguments) {
    Words parsed;
    CommandLineOptions& options = parsed.options;
    const std::span<const std::string_view> words = arguments;
    // Kept apart until the loop is done, because the offset is looked up by mark and not by
    // position.
    std::vector<std::string_view> switches;
    bool optionsEnded = false;  // after "--" every word is an input
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string_view word = words[i];
        // Tested before anything else, so after "--" a second "--" or a word like "-a16" is an
        // input too.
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
                // The value is cut out before the name is shortened, as both are views of the same
                // word. Only the first '=' splits, so a value may hold others: "--label=a=b" has
                // the value "a=b".
                value = name.substr(equals + 1);
                name = name.substr(0, equals);
            }
        } else if (word == "-o") {
            // No value is cut from the word here, so -o always takes the word after it.
            // "-oship.inc" is not this option and goes on to isSwitchWord.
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
                // Told by `value` being there, not by its length, so "--equates=" is refused as
                // well. The message has the name as typed, "--colors" say, where errors about
                // values have the table's spelling.
                return Failure{"option '--" + std::string(name) + "' doesn't allow a value", {}};
            }
            // The result is dropped: every flag in the table is set by setOption or setWord,
            // neither of which fails.
            option->set({}, {}, parsed);
            continue;
        }
        if (!value) {
            if (i + 1 == words.size()) {
                return Failure{"option '" + std::string(word) + "' needs a value", {}};
            }
            // The next word is taken whatever it starts with, so "-o -" means standard output, and
            // in "--label --mirror" the second word is the label. Moving `i` on keeps the loop
            // from reading it again as an input.
            value = words[++i];
        }
        const std::string named = "option '--" + std::string(option->name) + "'";
        if (value->empty() && !option->emptyValue) {
            return Failure{named + " needs a value that is not empty", {}};
        }
        // A setter returns an error text or nothing, so a value in `error` means failure. Its name
        // was passed in so that the message begins with the option.
        if (auto error = option->set(*value, named, parsed)) {
            return Failure{std::move(*error), {}};
        }
    }
    if (options.label) {
        const std::string& label = *options.label;
        // Which names are allowed depends on the format, and --format may come after --label, so
        // the label waits until the loop is done. This runs with --help as well, since only the
        // rules are skipped for it.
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
    // A /a switch wins over a -a one wherever they stand, and of several with the same mark the
    // first one counts. Both forms mean the same: "/a16" and "-a16" set the offset to 16.
    std::optional<std::string_view> value = findSwitchValue(switches, "/a");
    if (!value) {
        value = findSwitchValue(switches, "-a");
    }
    if (value) {
        options.indexOffset = parseOffsetSwitch(*value);
        // Lets the rule on shared palettes tell an offset of 0 that was asked for from one that
        // was not. "-a" with no digits counts as given, and as 0.
        options.offsetGiven = true;
    } else if (parsed.palette || parsed.indexed) {
        // Applies only when no offset was written: -a16 with --palette still moves the numbers by
        // 16. --extend and --nearest work on a given palette and start from 0 too.
        options.indexOffset = 0;  // a given palette's entry k is written k
    }
    // One picture numbered by its own colours, with numbers reserved: its palette is made as a
    // shared palette of it alone is, whose numbers --reserve keeps out.
    if (!options.reserved.empty() && !parsed.sharedPalette && !parsed.palette && !parsed.indexed &&
        options.inputNames.size() == 1) {
        // Must come before the rules, which would otherwise refuse --reserve here. From this point
        // the run counts as one with --shared-palette, so its rules hold as well: -a0 is refused,
        // for example, and so is --opaque-black.
        parsed.sharedPalette = true;
    }
    if (!options.help && !options.version) {
        // Only the first broken rule is reported, so where one command breaks several, the order
        // of kRules picks the message.
        for (const Rule rule : kRules) {
            if (auto error = rule(parsed)) {
                return Failure{std::move(*error), {}};
            }
        }
    }
    settleModes(parsed);
    return options;
}

// Turns the stored form back into the enum, for callers that need the kind of block and not what
// it carries. Whatever is neither runs nor compiled counts as rows.
SpriteForm CommandLineOptions::sprite() const {
    if (std::holds_alternative<RunsForm>(blockForm)) {
        return SpriteForm::Runs;
    }
    return std::holds_alternative<CompiledForm>(blockForm) ? SpriteForm::Compiled
                                                           : SpriteForm::Rows;
}

// Gives the 8086 for rows and runs as well, so callers need not ask for the form first; the answer
// matters for compiled sprites only.
Cpu CommandLineOptions::cpu() const {
    const auto* compiled = std::get_if<CompiledForm>(&blockForm);
    return compiled != nullptr ? compiled->cpu : Cpu::I8086;
}

// Packs each digit into four bits, then reads the lowest three groups as hundreds, tens and ones.
// "16" packs to 0x16 and gives 10 + 6 = 16. There is no error result: empty text gives 0, and
// "300" gives 300 cut to a byte, 44.
uint8_t parseOffsetSwitch(std::string_view text) {
    uint32_t groups = 0;
    for (char ch : text) {
        auto code = static_cast<uint8_t>(ch);
        if (code >= 'a' && code <= 'z') {
            code = static_cast<uint8_t>(code - 'a' + 'A');
        }
        // The first character below '0', such as a blank, '-' or '.', ends the number, and the
        // digits before it count: "12-3" gives 12.
        if (code < '0') {
            break;
        }
        uint32_t digit = code - uint32_t{'0'};
        if (digit >= 10) {
            // Closes the gap of seven between '9' and 'A': 'A' is 65, less 48 is 17, less 7 is 10.
            // Letters are thus accepted as digits above 9, and "1F" gives 1 * 10 + 15 = 25.
            digit -= 7;
        }
        groups = (groups << 4) | (digit & 0xFF);
    }
    // Only twelve bits are read, so just the last three digits count: "1016" packs to 0x1016 and
    // gives 16.
    const uint32_t hundreds = (groups >> 8) & 15;
    const uint32_t tens = (groups >> 4) & 15;
    const uint32_t ones = groups & 15;
    return static_cast<uint8_t>(hundreds * 100 + tens * 10 + ones);
}

// Rows appear in the order of kLongOptions, so moving a row there moves it in the help. Lines end
// in \r\n, as do the breaks inside the table's help texts; new text has to do the same.
std::string_view optionHelp() {
    // Built on the first call and kept until the program ends, so the view returned stays valid.
    // It cannot be a constant, because the palette format names are joined into it at run time.
    static const std::string text = [] {
        std::string lines =
            "\r\nReads TGA and PNG images (a PNG by its signature).\r\n\r\nOptions:\r\n";
        // Written by hand, as -a is a switch and has no row in the table; its text starts at
        // column 23 like those helpLine lays out.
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
