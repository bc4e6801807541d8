// Reading and writing the palette file formats.
#include "palette/palette_file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <vector>

#include "common/name_ending.h"
#include "image/input_format.h"
#include "image/stream_bound.h"

namespace morvidex {

namespace {

std::string_view asText(std::span<const uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

PaletteRead fault(std::string text) {
    return Failure{std::move(text), {}};
}

PaletteRead fromKeys(const std::vector<ColourKey>& keys) {
    Palette read;
    if (keys.empty() || keys.size() > kDacEntries) {
        return fault("it holds " + std::to_string(keys.size()) + " entries, not 1 to 256");
    }
    for (ColourKey key : keys) {
        read.entries.push_back(rgb6Of(key));
    }
    return read;
}

// The lines of a text one at a time, without their line ends (LF or CR LF): a file is never
// split whole, so a huge one costs no memory.
class Lines {
  public:
    explicit Lines(std::string_view text) : rest_(text) {}

    // The next line, or none at the end of the text.
    std::optional<std::string_view> next() {
        if (rest_.empty()) {
            return std::nullopt;
        }
        const size_t end = rest_.find('\n');
        ended_ = end != std::string_view::npos;
        std::string_view line = rest_.substr(0, end);
        rest_ = end == std::string_view::npos ? std::string_view() : rest_.substr(end + 1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        ++number_;
        return line;
    }

    // The number of the line next() gave last, from 1.
    size_t number() const { return number_; }
    // Whether that line ended with a line end: the last line of a file cut short does not.
    bool ended() const { return ended_; }

  private:
    std::string_view rest_;
    size_t number_ = 0;
    bool ended_ = false;
};

bool isBlank(char ch) {
    return ch == ' ' || ch == '\t';
}

// A whole number at the start of `text` after any blanks: digits, then a blank or the end of
// the line. None for anything else (a sign, a point, a letter after the digits) or a value
// above `top`; the text is moved past the number.
std::optional<unsigned> wholeNumber(std::string_view& text, unsigned top) {
    size_t at = 0;
    while (at < text.size() && isBlank(text[at])) {
        ++at;
    }
    const size_t start = at;
    unsigned value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        value = value * 10 + static_cast<unsigned>(text[at] - '0');
        if (value > top) {
            return std::nullopt;
        }
        ++at;
    }
    if (at == start || (at < text.size() && !isBlank(text[at]))) {
        return std::nullopt;
    }
    text.remove_prefix(at);
    return value;
}

// Three whole numbers at the start of the line, each 0 to `top`; what follows them, if
// anything, after a blank (GIMP's colour names).
bool readTriple(std::string_view line, unsigned top, Rgb6& colour, bool eightBit) {
    unsigned values[3];
    for (unsigned& value : values) {
        const std::optional<unsigned> number = wholeNumber(line, top);
        if (!number) {
            return false;
        }
        value = *number;
    }
    auto take = [eightBit](unsigned v) {
        return eightBit ? dacLevelOf(static_cast<uint8_t>(v)) : static_cast<uint8_t>(v);
    };
    colour = {take(values[0]), take(values[1]), take(values[2])};
    return true;
}

// A colour line of decimal values without its line end: the file may be cut inside a number.
PaletteRead cutShort(size_t line) {
    return fault("line " + std::to_string(line) + " has no line end: the file may be cut short");
}

PaletteRead readJasc(std::string_view text) {
    Lines lines(text);
    const auto magic = lines.next();
    const auto version = lines.next();
    auto countLine = lines.next();
    if (!countLine || version != "0100") {
        return fault("the JASC-PAL header is not JASC-PAL, 0100 and the count");
    }
    static_cast<void>(magic);
    const std::optional<unsigned> count = wholeNumber(*countLine, kDacEntries);
    if (!count || *count == 0) {
        return fault("line 3: the count is not 1 to 256");
    }
    Palette read;
    for (unsigned i = 0; i < *count; ++i) {
        const auto line = lines.next();
        if (!line) {
            return fault("it announces " + std::to_string(*count) + " colours and holds " +
                         std::to_string(i));
        }
        Rgb6 colour;
        if (!readTriple(*line, 255, colour, true)) {
            return fault("line " + std::to_string(4 + i) + ": not three values of 0 to 255");
        }
        if (!lines.ended()) {
            return cutShort(lines.number());
        }
        read.entries.push_back(colour);
    }
    return read;
}

PaletteRead readGimp(std::string_view text) {
    Lines lines(text);
    lines.next();  // "GIMP Palette"
    Palette read;
    while (const auto next = lines.next()) {
        const std::string_view line = *next;
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string_view::npos || line[start] == '#' || line.starts_with("Name:") ||
            line.starts_with("Columns:")) {
            continue;
        }
        Rgb6 colour;
        if (!readTriple(line, 255, colour, true)) {
            return fault("line " + std::to_string(lines.number()) +
                         ": not three values of 0 to 255");
        }
        if (!lines.ended()) {
            return cutShort(lines.number());
        }
        if (read.entries.size() == kDacEntries) {
            return fault("it holds more than 256 colours");
        }
        read.entries.push_back(colour);
    }
    if (read.entries.empty()) {
        return fault("it holds no colours");
    }
    return read;
}

// One channel of a colour line as this tool writes it: '0', one or two hexadecimal digits, 'h'.
std::optional<uint8_t> hexChannel(std::string_view& text) {
    size_t at = 0;
    if (text.empty() || text[0] != '0') {
        return std::nullopt;
    }
    unsigned value = 0;
    for (at = 1; at < text.size() && at <= 3 && std::isxdigit(static_cast<unsigned char>(text[at]));
         ++at) {
        value =
            value * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(text[at]))
                                                   ? text[at] - '0'
                                                   : (text[at] | 0x20) - 'a' + 10);
    }
    if (at == 1 || at > 3 || at >= text.size() || (text[at] | 0x20) != 'h' || value > 63) {
        return std::nullopt;
    }
    text.remove_prefix(at + 1);
    return static_cast<uint8_t>(value);
}

// "LABEL db 0RRh,0GGh,0BBh ; N" and " db ..." lines, as this tool writes them.
PaletteRead readAsm(std::string_view text) {
    Lines lines(text);
    Palette read;
    while (const auto next = lines.next()) {
        const std::string_view line = *next;
        const size_t db = line.find(" db ");
        if (line.empty() || line[0] == ';' || db == std::string_view::npos) {
            continue;
        }
        std::string_view rest = line.substr(db + 4);
        Rgb6 colour;
        uint8_t* channels[] = {&colour.red, &colour.green, &colour.blue};
        bool whole = true;
        for (size_t i = 0; i < 3 && whole; ++i) {
            const std::optional<uint8_t> value = hexChannel(rest);
            whole = value.has_value() && (i == 2 || rest.starts_with(','));
            if (whole) {
                *channels[i] = *value;
                rest.remove_prefix(i == 2 ? 0 : 1);
            }
        }
        // After the third channel: the end of the line, or a blank (" ; N").
        if (!whole || (!rest.empty() && !isBlank(rest[0]))) {
            return fault("line " + std::to_string(lines.number()) +
                         ": not a colour line 0RRh,0GGh,0BBh");
        }
        if (read.entries.size() == kDacEntries) {
            return fault("it holds more than 256 colours");
        }
        read.entries.push_back(colour);
    }
    if (read.entries.empty()) {
        return fault("it holds no colour lines");
    }
    return read;
}

PaletteRead readAct(std::span<const uint8_t> bytes) {
    size_t count = kDacEntries;
    if (bytes.size() == 772) {
        count = size_t{bytes[768]} << 8 | bytes[769];
        if (count == 0 || count > kDacEntries) {
            return fault("bytes 768 and 769 give " + std::to_string(count) +
                         " colours, not 1 to 256");
        }
    }
    Palette read;
    for (size_t i = 0; i < count; ++i) {
        read.entries.push_back(
            {dacLevelOf(bytes[i * 3]), dacLevelOf(bytes[i * 3 + 1]), dacLevelOf(bytes[i * 3 + 2])});
    }
    return read;
}

PaletteRead readVga(std::span<const uint8_t> bytes) {
    if (bytes.empty() || bytes.size() % 3 != 0 || bytes.size() > kDacEntries * 3) {
        return fault("a raw VGA palette holds 3 to 768 bytes, three to an entry; this has " +
                     std::to_string(bytes.size()));
    }
    Palette read;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] > 63) {
            return fault("byte " + std::to_string(i) + " is " + std::to_string(bytes[i]) +
                         ", above the 63 of a 6-bit DAC value");
        }
    }
    for (size_t i = 0; i < bytes.size(); i += 3) {
        read.entries.push_back({bytes[i], bytes[i + 1], bytes[i + 2]});
    }
    return read;
}

}  // namespace

std::span<const PaletteFormatName> paletteFormatNames() {
    static constexpr PaletteFormatName kNames[] = {
        {"vga", PaletteFormat::Vga}, {"jasc", PaletteFormat::Jasc}, {"gimp", PaletteFormat::Gimp},
        {"act", PaletteFormat::Act}, {"asm", PaletteFormat::Asm},
    };
    return kNames;
}

std::optional<PaletteFormat> paletteFormatNamed(std::string_view name) {
    for (const PaletteFormatName& entry : paletteFormatNames()) {
        if (entry.name == name) {
            return entry.format;
        }
    }
    return std::nullopt;
}

PaletteFormat paletteFormatForName(std::string_view fileName) {
    if (endsWith(fileName, ".gpl"))
        return PaletteFormat::Gimp;
    if (endsWith(fileName, ".act"))
        return PaletteFormat::Act;
    if (endsWith(fileName, kIncludeExtension) || endsWith(fileName, ".asm"))
        return PaletteFormat::Asm;
    return PaletteFormat::Vga;
}

namespace {

// The input format whose palette a palette file holds: one known by its signature, or one
// known by the name's ending (a TGA, which has no signature); none for a palette file proper.
const InputFormat* pictureFormatOf(std::span<const uint8_t> bytes, std::string_view fileName) {
    if (const InputFormat* sniffed = sniffedInputFormat(bytes)) {
        return sniffed;
    }
    for (const InputFormat& format : inputFormats()) {
        if (!format.paletteExtension.empty() && endsWith(fileName, format.paletteExtension)) {
            return &format;
        }
    }
    return nullptr;
}

// What a palette file is, by its content and, where content cannot tell, by its name: the one
// ladder that reading a palette and writing one back both follow. A picture's palette comes
// after the text formats' signatures where only its name tells it.
enum class PaletteSource { Picture, Jasc, Gimp, Asm, Act, Vga };

PaletteSource paletteSourceOf(std::span<const uint8_t> bytes, std::string_view fileName) {
    const std::string_view text = asText(bytes);
    if (sniffedInputFormat(bytes) != nullptr) {
        return PaletteSource::Picture;
    }
    if (text.starts_with("JASC-PAL")) {
        return PaletteSource::Jasc;
    }
    if (text.starts_with("GIMP Palette")) {
        return PaletteSource::Gimp;
    }
    if (pictureFormatOf(bytes, fileName) != nullptr) {
        return PaletteSource::Picture;
    }
    if (endsWith(fileName, kIncludeExtension) || endsWith(fileName, ".asm")) {
        return PaletteSource::Asm;
    }
    // A 768-byte file of values up to 63 is a raw VGA file unless it is named .act.
    const bool sixBit = std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b <= 63; });
    if (endsWith(fileName, ".act") || bytes.size() == 772 || (bytes.size() == 768 && !sixBit)) {
        return PaletteSource::Act;
    }
    return PaletteSource::Vga;
}

// The palette a picture file holds, each entry keeping the artist's number: the map's first
// index plus its place.
PaletteRead readPicturePalette(const InputFormat& format, std::span<const uint8_t> bytes) {
    std::vector<ColourKey> keys;
    uint16_t firstIndex = 0;
    switch (format.readPalette(bytes, keys, firstIndex)) {
        case ImageError::None: {
            if (keys.size() + firstIndex > kDacEntries) {
                return fault("its colour map runs from index " + std::to_string(firstIndex) +
                             " past 255");
            }
            PaletteRead read = fromKeys(keys);
            if (read) {
                read->firstNumber = firstIndex;
            }
            return read;
        }
        case ImageError::Truncated:
            return fault(std::string(format.cutPalette));
        default:
            return fault(std::string(format.noPalette));
    }
}

}  // namespace

uint64_t paletteFileBound(std::span<const uint8_t> head, std::string_view fileName) {
    if (pictureFormatOf(head, fileName) != nullptr) {
        return imageFileBound(head);
    }
    return uint64_t{1} << 20;
}

std::optional<PaletteFormat> writableFormatOf(std::span<const uint8_t> bytes,
                                              std::string_view fileName) {
    switch (paletteSourceOf(bytes, fileName)) {
        case PaletteSource::Picture:
            return std::nullopt;
        case PaletteSource::Jasc:
            return PaletteFormat::Jasc;
        case PaletteSource::Gimp:
            return PaletteFormat::Gimp;
        case PaletteSource::Asm:
            return PaletteFormat::Asm;
        case PaletteSource::Act:
            return PaletteFormat::Act;
        case PaletteSource::Vga:
            break;
    }
    return PaletteFormat::Vga;
}

PaletteRead readPaletteFile(std::span<const uint8_t> bytes, std::string_view fileName) {
    const std::string_view text = asText(bytes);
    switch (paletteSourceOf(bytes, fileName)) {
        case PaletteSource::Picture:
            return readPicturePalette(*pictureFormatOf(bytes, fileName), bytes);
        case PaletteSource::Jasc:
            return readJasc(text);
        case PaletteSource::Gimp:
            return readGimp(text);
        case PaletteSource::Asm:
            return readAsm(text);
        case PaletteSource::Act:
            if (bytes.size() != 768 && bytes.size() != 772) {
                return fault("a Photoshop .act palette holds 768 or 772 bytes; this has " +
                             std::to_string(bytes.size()));
            }
            return readAct(bytes);
        case PaletteSource::Vga:
            break;
    }
    if (bytes.size() % 3 != 0 || bytes.size() > kDacEntries * 3) {
        return fault(
            "not a palette this tool reads (raw VGA, JASC-PAL, GIMP, Photoshop .act, an"
            " include's palette block, a colour-mapped TGA or an indexed PNG)");
    }
    return readVga(bytes);
}

std::string formatPaletteFile(const Palette& palette, PaletteFormat format,
                              std::string_view label) {
    std::string out;
    char line[64];
    switch (format) {
        case PaletteFormat::Vga:
            for (const Rgb6& entry : palette.entries) {
                out += std::string{static_cast<char>(entry.red), static_cast<char>(entry.green),
                                   static_cast<char>(entry.blue)};
            }
            return out;
        case PaletteFormat::Act:
            for (const Rgb6& entry : palette.entries) {
                out += std::string{static_cast<char>(widen6(entry.red)),
                                   static_cast<char>(widen6(entry.green)),
                                   static_cast<char>(widen6(entry.blue))};
            }
            return out;
        case PaletteFormat::Jasc:
            out = "JASC-PAL\r\n0100\r\n" + std::to_string(palette.entries.size()) + "\r\n";
            for (const Rgb6& entry : palette.entries) {
                std::snprintf(line, sizeof line, "%u %u %u\r\n", widen6(entry.red),
                              widen6(entry.green), widen6(entry.blue));
                out += line;
            }
            return out;
        case PaletteFormat::Gimp:
            out = "GIMP Palette\nName: " + std::string(label) + "\nColumns: 16\n#\n";
            for (size_t i = 0; i < palette.entries.size(); ++i) {
                const Rgb6& entry = palette.entries[i];
                std::snprintf(line, sizeof line, "%3u %3u %3u\tIndex %zu\n", widen6(entry.red),
                              widen6(entry.green), widen6(entry.blue), i);
                out += line;
            }
            return out;
        case PaletteFormat::Asm:
            out = "; palette of " + std::to_string(palette.entries.size()) + " DAC entries\r\n\r\n";
            out += std::string(label) + "palette";
            for (size_t i = 0; i < palette.entries.size(); ++i) {
                const Rgb6& entry = palette.entries[i];
                std::snprintf(line, sizeof line, " db 0%02xh,0%02xh,0%02xh ; %zu\r\n", entry.red,
                              entry.green, entry.blue, i);
                out += line;
            }
            return out;
    }
    return out;
}

}  // namespace morvidex
