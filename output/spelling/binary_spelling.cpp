// The raw bytes of the size and the rows.
#include "output/spelling/binary_spelling.h"

namespace morvidex {

namespace {

// Every value as the one byte it is (a value above 255 cannot be written: the converter
// refuses the input before that).
constexpr NumberTexts byteTexts() {
    NumberTexts table{};
    for (uint32_t v = 0; v < table.size(); ++v) {
        table[v].text[0] = static_cast<char>(v & 0xFF);
        table[v].digits = 1;
        table[v].width = 1;
    }
    return table;
}

constexpr NumberTexts kByteTexts = byteTexts();

// No prefix, separator or line end; a line as long as a row can be.
constexpr RowSpelling kByteRows{"", "", "", 0xFFFF, &kByteTexts};

void writeWord(IncludeWriter& writer, uint16_t value) {
    writer.writeChar(static_cast<char>(value & 0xFF));
    writer.writeChar(static_cast<char>(value >> 8));
}

}  // namespace

void BinarySpelling::wordTable(IncludeWriter& writer, const WordTable& section) const {
    for (uint16_t word : section.words) {
        writeWord(writer, word);
    }
}

// A map alone is the raw bytes' whole content, as NAME.map holds it beside a tile set's.
void BinarySpelling::tileMap(IncludeWriter& writer, const TileMapLines& section) const {
    if (!section.alone) {
        return;  // beside the tiles, the map is a file of its own
    }
    writeWord(writer, section.width);
    writeWord(writer, section.height);
    if (section.packed != nullptr) {
        for (const std::vector<uint8_t>& line : *section.packed) {
            for (uint8_t value : line) {
                writer.writeChar(static_cast<char>(value));
            }
        }
        return;
    }
    for (uint16_t entry : *section.entries) {
        if (section.words) {
            writeWord(writer, entry);
        } else {
            writer.writeChar(static_cast<char>(entry));
        }
    }
}

void BinarySpelling::size(IncludeWriter& writer, const SizeLine& section) const {
    writeWord(writer, section.width);
    writeWord(writer, section.height);
}

// Each frame's offset from the start of the bytes, as the include's tables assemble from 0
// (the converter refuses sheets whose offsets pass a word).
void BinarySpelling::frameTable(IncludeWriter& writer, const FrameTable& section) const {
    uint64_t offset = section.at + 2 * section.frames.size();
    for (uint64_t bytes : section.frameBytes) {
        writeWord(writer, static_cast<uint16_t>(offset));
        offset += bytes;
    }
}

const RowSpelling& BinarySpelling::rows() const {
    return kByteRows;
}

}  // namespace morvidex
