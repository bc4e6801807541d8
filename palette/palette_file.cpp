// Reading and writing the palette file formats.
#include "palette/palette_file.h"

#include <cstdio>
#include <sstream>
#include <vector>

#include "image/png_decoder.h"
#include "image/tga_reader.h"

namespace morvidex {

namespace {

bool endsWith(std::string_view name, std::string_view extension) {
    if (name.size() < extension.size()) {
        return false;
    }
    const std::string_view tail = name.substr(name.size() - extension.size());
    for (size_t i = 0; i < tail.size(); ++i) {
        const char ch =
            tail[i] >= 'A' && tail[i] <= 'Z' ? static_cast<char>(tail[i] + 32) : tail[i];
        if (ch != extension[i]) {
            return false;
        }
    }
    return true;
}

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

// Lines of text, without their line ends (LF or CR LF).
std::vector<std::string> linesOf(std::string_view text) {
    std::vector<std::string> lines;
    std::istringstream in{std::string(text)};
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

// Three whole numbers at the start of the line, each 0 to `top`.
bool readTriple(const std::string& line, unsigned top, Rgb6& colour, bool eightBit) {
    std::istringstream in(line);
    unsigned values[3];
    for (unsigned& value : values) {
        if (!(in >> value) || value > top) {
            return false;
        }
    }
    auto take = [eightBit](unsigned v) {
        return eightBit ? dacLevelOf(static_cast<uint8_t>(v)) : static_cast<uint8_t>(v);
    };
    colour = {take(values[0]), take(values[1]), take(values[2])};
    return true;
}

PaletteRead readJasc(const std::vector<std::string>& lines) {
    if (lines.size() < 3 || lines[1] != "0100") {
        return fault("the JASC-PAL header is not JASC-PAL, 0100 and the count");
    }
    unsigned count = 0;
    if (std::sscanf(lines[2].c_str(), "%u", &count) != 1 || count == 0 || count > kDacEntries) {
        return fault("line 3: the count is not 1 to 256");
    }
    if (lines.size() < 3 + size_t{count}) {
        return fault("it announces " + std::to_string(count) + " colours and holds " +
                     std::to_string(lines.size() - 3));
    }
    Palette read;
    for (unsigned i = 0; i < count; ++i) {
        Rgb6 colour;
        if (!readTriple(lines[3 + i], 255, colour, true)) {
            return fault("line " + std::to_string(4 + i) + ": not three values of 0 to 255");
        }
        read.entries.push_back(colour);
    }
    return read;
}

PaletteRead readGimp(const std::vector<std::string>& lines) {
    Palette read;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#' || line.starts_with("Name:") ||
            line.starts_with("Columns:")) {
            continue;
        }
        Rgb6 colour;
        if (!readTriple(line, 255, colour, true)) {
            return fault("line " + std::to_string(i + 1) + ": not three values of 0 to 255");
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

// "LABEL db 0RRh,0GGh,0BBh ; N" and " db ..." lines, as this tool writes them.
PaletteRead readAsm(const std::vector<std::string>& lines) {
    Palette read;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const size_t db = line.find(" db ");
        if (line.empty() || line[0] == ';' || db == std::string::npos) {
            continue;
        }
        unsigned values[3];
        if (std::sscanf(line.c_str() + db + 4, "0%xh,0%xh,0%xh", &values[0], &values[1],
                        &values[2]) != 3 ||
            values[0] > 63 || values[1] > 63 || values[2] > 63) {
            return fault("line " + std::to_string(i + 1) + ": not a colour line 0RRh,0GGh,0BBh");
        }
        if (read.entries.size() == kDacEntries) {
            return fault("it holds more than 256 colours");
        }
        read.entries.push_back({static_cast<uint8_t>(values[0]), static_cast<uint8_t>(values[1]),
                                static_cast<uint8_t>(values[2])});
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

PaletteRead readPaletteFile(std::span<const uint8_t> bytes, std::string_view fileName) {
    const std::string_view text = asText(bytes);
    if (isPng(bytes)) {
        std::vector<ColourKey> keys;
        if (readPngPalette(bytes, keys) != ImageError::None) {
            return fault("it is not an indexed PNG with a palette");
        }
        return fromKeys(keys);
    }
    if (text.starts_with("JASC-PAL")) {
        return readJasc(linesOf(text));
    }
    if (text.starts_with("GIMP Palette")) {
        return readGimp(linesOf(text));
    }
    if (endsWith(fileName, ".tga")) {
        std::vector<ColourKey> keys;
        switch (readTgaColourMap(bytes, keys)) {
            case ImageError::None:
                return fromKeys(keys);
            case ImageError::Truncated:
                return fault("the TGA file ends inside its colour map");
            default:
                return fault("it is not a colour-mapped TGA image");
        }
    }
    if (endsWith(fileName, kIncludeExtension) || endsWith(fileName, ".asm")) {
        return readAsm(linesOf(text));
    }
    bool sixBit = true;
    for (uint8_t byte : bytes) {
        sixBit = sixBit && byte <= 63;
    }
    if (endsWith(fileName, ".act") || bytes.size() == 772 || (bytes.size() == 768 && !sixBit)) {
        if (bytes.size() != 768 && bytes.size() != 772) {
            return fault("a Photoshop .act palette holds 768 or 772 bytes; this has " +
                         std::to_string(bytes.size()));
        }
        return readAct(bytes);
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
