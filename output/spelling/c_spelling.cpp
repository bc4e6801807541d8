// The C header's texts for each section.
#include "output/spelling/c_spelling.h"

#include <cctype>
#include <string>

#include "common/joined.h"

namespace morvidex {

namespace {

// The pixels' rows: each value and a comma, a line broken at 240 characters; a comma after
// the last value is allowed in an initializer since C89.
constexpr RowSpelling kCRows{"    ", ",", ",\n", 240, &kDecimalCommaTexts};

std::string upper(std::string_view text) {
    std::string result(text);
    for (char& ch : result) {
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
    return result;
}

void writeNumber(IncludeWriter& writer, int32_t value) {
    if (value < 0) {
        writer.writeText(joined({"(", std::to_string(value), ")"}));
    } else {
        // A decimal constant past an int is a long in C: no suffix is needed.
        writer.writeText(std::to_string(value));
    }
}

// "static const unsigned char MORVIDEX_FAR LABELname[] MORVIDEX_UNUSED = {" and its line end.
void openArray(IncludeWriter& writer, std::string_view label, std::string_view name) {
    writer.writeText("static const unsigned char MORVIDEX_FAR ");
    writer.writeText(label);
    writer.writeText(name);
    writer.writeText("[] MORVIDEX_UNUSED = {\n");
}

}  // namespace

void CSpelling::header(IncludeWriter& writer, const HeaderComment& section) const {
    const std::string guard = upper(section.label) + "_MORVIDEX_H";
    writer.writeText("/* made by morvidex: ");
    writer.writeDecimal(section.coloursDetected);
    writer.writeText(" colours detected */\n#ifndef ");
    writer.writeText(guard);
    writer.writeText("\n#define ");
    writer.writeText(guard);
    writer.writeText(
        "\n\n#ifndef MORVIDEX_FAR\n#define MORVIDEX_FAR\n#endif\n"
        "#ifndef MORVIDEX_UNUSED\n#if defined(__GNUC__)\n"
        "#define MORVIDEX_UNUSED __attribute__((unused))\n#else\n#define MORVIDEX_UNUSED\n#endif\n"
        "#endif\n\n");
}

// "#define LABEL_NAME value" each: LABEL_WIDTH, _HEIGHT, _COLOURS and _FIRST.
void CSpelling::equates(IncludeWriter& writer, const EquateBlock& section) const {
    for (const Equate& equate : section.equates) {
        writer.writeText("#define ");
        writer.writeText(section.label);
        writer.writeText(upper(equate.name));
        writer.writeChar(' ');
        writeNumber(writer, equate.value);
        writer.writeChar('\n');
    }
    writer.writeChar('\n');
}

// Red, green and blue of each entry as 6-bit values, the block the include would hold.
void CSpelling::palette(IncludeWriter& writer, const PaletteBlock& section) const {
    openArray(writer, section.label, "_palette");
    if (section.blackEntry) {
        writer.writeText("    0, 0, 0,\n");
    }
    for (const PaletteLine& line : section.lines) {
        writer.writeText("    ");
        for (uint8_t channel : {line.colour.red, line.colour.green, line.colour.blue}) {
            writer.writeDecimal(channel);
            writer.writeText(", ");
        }
        writer.writeText("/* ");
        writer.writeDecimal(line.number);
        writer.writeText(" */\n");
    }
    writer.writeText("};\n\n");
}

void CSpelling::size(IncludeWriter& writer, const SizeLine& section) const {
    openArray(writer, section.label, "_pixels");
}

void CSpelling::blockEnd(IncludeWriter& writer, const BlockEnd& section) const {
    if (section.pixels == 0) {
        writer.writeText("    0 /* no pixels: an array holds at least one value */\n");
    }
    writer.writeText("};\n");
}

void CSpelling::wordTable(IncludeWriter& writer, const WordTable& section) const {
    writer.writeText("\nstatic const unsigned short MORVIDEX_FAR ");
    writer.writeText(section.label);
    writer.writeText(section.name);
    writer.writeText("[] MORVIDEX_UNUSED = {\n");
    for (size_t i = 0; i < section.words.size(); ++i) {
        writer.writeText(i % 8 == 0 ? "    " : " ");
        writer.writeDecimal(section.words[i]);
        writer.writeChar(',');
        if (i % 8 == 7 || i + 1 == section.words.size()) {
            writer.writeChar('\n');
        }
    }
    writer.writeText("};\n");
}

// The map's entries, a map row a line (broken at the pixel rows' limit).
void CSpelling::tileMap(IncludeWriter& writer, const TileMapLines& section) const {
    writer.writeText(section.words && section.packed == nullptr
                         ? "\nstatic const unsigned short MORVIDEX_FAR "
                         : "\nstatic const unsigned char MORVIDEX_FAR ");
    writer.writeText(section.label);
    writer.writeText("_map[] MORVIDEX_UNUSED = {\n");
    if (section.packed != nullptr) {
        for (const std::vector<uint8_t>& line : *section.packed) {
            writer.writeText("   ");
            for (uint8_t value : line) {
                writer.writeChar(' ');
                writer.writeDecimal(value);
                writer.writeChar(',');
            }
            writer.writeChar('\n');
        }
        writer.writeText("};\n");
        return;
    }
    const std::vector<uint16_t>& entries = *section.entries;
    for (size_t row = 0; row * section.width < entries.size(); ++row) {
        size_t length = kCRows.lineLimit;
        for (size_t x = 0; x < section.width; ++x) {
            if (length >= kCRows.lineLimit) {
                if (x > 0) {
                    writer.writeChar('\n');
                }
                writer.writeText("   ");
                length = 3;
            }
            const std::string number = std::to_string(entries[row * section.width + x]);
            writer.writeChar(' ');
            writer.writeText(number);
            writer.writeChar(',');
            length += number.size() + 2;
        }
        writer.writeChar('\n');
    }
    writer.writeText("};\n");
}

// The frames' table comes after their arrays, which it names.
void CSpelling::frameTable(IncludeWriter& writer, const FrameTable& section) const {
    static_cast<void>(writer);
    static_cast<void>(section);
}

void CSpelling::fileEnd(IncludeWriter& writer, const FileEnd& section) const {
    for (const FrameTable& table : section.tables) {
        writer.writeText("\nstatic const unsigned char MORVIDEX_FAR *const ");
        writer.writeText(table.label);
        writer.writeText("_frames[] MORVIDEX_UNUSED = {\n");
        for (std::string_view frame : table.frames) {
            writer.writeText("    ");
            writer.writeText(frame);
            writer.writeText("_pixels,\n");
        }
        writer.writeText("};\n");
    }
    if (!section.frameSizes.empty()) {
        // Width and height of each frame in turn: NAME_frame_sizes[2 * k] and [2 * k + 1].
        writer.writeText("\nstatic const unsigned short MORVIDEX_FAR ");
        writer.writeText(section.label);
        writer.writeText("_frame_sizes[] MORVIDEX_UNUSED = {\n");
        for (const auto& [width, height] : section.frameSizes) {
            writer.writeText("    ");
            writer.writeDecimal(width);
            writer.writeText(", ");
            writer.writeDecimal(height);
            writer.writeText(",\n");
        }
        writer.writeText("};\n");
    }
    writer.writeText("\n#endif\n");
}

const RowSpelling& CSpelling::rows() const {
    return kCRows;
}

}  // namespace morvidex
