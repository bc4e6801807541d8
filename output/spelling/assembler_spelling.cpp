// The assembler's texts for each section.
#include "output/spelling/assembler_spelling.h"

#include <string>

namespace morvidex {

namespace {

// " db " then 0,0,0: the palette's black entry.
void writeBlackEntry(IncludeWriter& writer) {
    writer.writeDataPrefix();
    writer.writeChar('0');
    writer.writeComma();
    writer.writeChar('0');
    writer.writeComma();
    writer.writeChar('0');
    writer.writeLineEnd();
}

// Each channel as its 6-bit value in hexadecimal, as in 03fh; then the palette number.
void writeColourLine(IncludeWriter& writer, const PaletteLine& line) {
    writer.writeDataPrefix();
    const uint8_t channels[] = {line.colour.red, line.colour.green, line.colour.blue};
    for (size_t i = 0; i < 3; ++i) {
        if (i > 0) {
            writer.writeComma();
        }
        writer.writeChar('0');
        writer.writeHexByte(channels[i]);
        writer.writeChar('h');
    }
    writer.writeChar(' ');
    writer.writeChar(';');
    writer.writeChar(' ');
    writer.writeDecimal(line.number);
    writer.writeLineEnd();
}

}  // namespace

void AssemblerSpelling::header(IncludeWriter& writer, const HeaderComment& section) const {
    writer.writeText("; number of colours detected: ");
    writer.writeDecimal(section.coloursDetected);
    writer.writeLineEnd();
    writer.writeLineEnd();
}

// "LABEL_name equ value" (or "= value") each, then an empty line.
void AssemblerSpelling::equates(IncludeWriter& writer, const EquateBlock& section) const {
    for (const Equate& equate : section.equates) {
        writer.writeText(section.label);
        writer.writeText(equate.name);
        writer.writeText(fasmEquates_ ? " = " : " equ ");
        // A plane of a large picture can take more bytes than a word counts.
        writer.writeText(std::to_string(equate.value));
        writer.writeLineEnd();
    }
    writer.writeLineEnd();
}

// The label's line takes the black entry or else the first colour line; an empty line ends
// the block.
void AssemblerSpelling::palette(IncludeWriter& writer, const PaletteBlock& section) const {
    writer.writeText(section.label);
    writer.writeText("palette");
    if (section.blackEntry) {
        writeBlackEntry(writer);
    }
    for (const PaletteLine& line : section.lines) {
        writeColourLine(writer, line);
    }
    writer.writeLineEnd();
}

// "LABEL dw LABEL_0,LABEL_1,...", 16 labels a line, then an empty line.
void AssemblerSpelling::frameTable(IncludeWriter& writer, const FrameTable& section) const {
    constexpr size_t kPerLine = 16;
    for (size_t i = 0; i < section.frames.size(); ++i) {
        if (i % kPerLine == 0) {
            if (i > 0) {
                writer.writeLineEnd();
            }
            if (i == 0) {
                writer.writeText(section.label);
            }
            writer.writeText(" dw ");
        } else {
            writer.writeComma();
        }
        writer.writeText(section.frames[i]);
    }
    writer.writeLineEnd();
    writer.writeLineEnd();
}

// LABEL_name dw ..., 16 words a line.
void AssemblerSpelling::wordTable(IncludeWriter& writer, const WordTable& section) const {
    constexpr size_t kPerLine = 16;
    for (size_t i = 0; i < section.words.size(); ++i) {
        if (i % kPerLine == 0) {
            if (i > 0) {
                writer.writeLineEnd();
            } else {
                writer.writeText(section.label);
                writer.writeText(section.name);
            }
            writer.writeText(" dw ");
        } else {
            writer.writeComma();
        }
        writer.writeDecimal(section.words[i]);
    }
    writer.writeLineEnd();
}

// "LABEL_map db ..." then " db ..." (or dw), a map row a line, broken where a row passes the
// line limit of pixel rows; an empty line between it and the tiles before it.
void AssemblerSpelling::tileMap(IncludeWriter& writer, const TileMapLines& section) const {
    const std::string_view prefix = section.words ? " dw " : " db ";
    const std::vector<uint16_t>& entries = *section.entries;
    if (!section.alone) {
        writer.writeLineEnd();  // after the tiles' last line
    }
    writer.writeText(section.label);
    writer.writeText("_map");
    if (section.packed != nullptr) {
        // The packed bytes, 16 a line, the first line on the label's.
        for (size_t i = 0; i < section.packed->size(); ++i) {
            if (i > 0) {
                writer.writeLineEnd();
            }
            writer.writeText(" db ");
            const std::vector<uint8_t>& line = (*section.packed)[i];
            for (size_t k = 0; k < line.size(); ++k) {
                if (k > 0) {
                    writer.writeComma();
                }
                writer.writeDecimal(line[k]);
            }
        }
        writer.writeLineEnd();
        return;
    }
    for (size_t row = 0; row * section.width < entries.size(); ++row) {
        size_t length = kAssemblerRows.lineLimit;  // a row starts a line
        for (size_t x = 0; x < section.width; ++x) {
            if (length >= kAssemblerRows.lineLimit) {
                if (x > 0 || row > 0) {
                    writer.writeLineEnd();
                }
                writer.writeText(prefix);
                length = prefix.size();
            } else {
                writer.writeComma();
                ++length;
            }
            const std::string text = std::to_string(entries[row * section.width + x]);
            writer.writeText(text);
            length += text.size();
        }
    }
    writer.writeLineEnd();
}

void AssemblerSpelling::size(IncludeWriter& writer, const SizeLine& section) const {
    writer.writeText(section.label);
    writer.writeText(" dw ");
    writer.writeDecimal(section.width);
    writer.writeComma();
    writer.writeDecimal(section.height);
    writer.writeText(" ; x,y size of icon\r\n");
}

void AssemblerSpelling::code(IncludeWriter& writer, const CodeLines& section) const {
    std::string_view text = section.text;
    for (size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
        writer.writeText(text.substr(0, end));
        writer.writeText("\r\n");
        text.remove_prefix(end + 1);
    }
    writer.writeText(text);
}

}  // namespace morvidex
