// How an output format spells the include's sections. Each format is one implementation; the
// include's layout (write_include_file) and the line formatter are the same for all.
#pragma once

#include "output/include_sections.h"
#include "output/include_writer.h"
#include "output/spelling/row_spelling.h"

namespace morvidex {

class IncludeSpelling {
  public:
    virtual ~IncludeSpelling() = default;

    virtual void header(IncludeWriter& writer, const HeaderComment& section) const = 0;
    virtual void equates(IncludeWriter& writer, const EquateBlock& section) const = 0;
    virtual void palette(IncludeWriter& writer, const PaletteBlock& section) const = 0;
    virtual void size(IncludeWriter& writer, const SizeLine& section) const = 0;
    virtual void frameTable(IncludeWriter& writer, const FrameTable& section) const = 0;
    virtual void wordTable(IncludeWriter& writer, const WordTable& section) const = 0;
    // After the pixel lines of a block, and at the file's end: nothing, for most spellings.
    virtual void blockEnd(IncludeWriter& writer, const BlockEnd& section) const {
        static_cast<void>(writer);
        static_cast<void>(section);
    }
    virtual void fileEnd(IncludeWriter& writer, const FileEnd& section) const {
        static_cast<void>(writer);
        static_cast<void>(section);
    }
    // A level's map: the raw bytes give it a file of its own (writeTileMap).
    virtual void tileMap(IncludeWriter& writer, const TileMapLines& section) const {
        static_cast<void>(writer);
        static_cast<void>(section);
    }
    // Code as it is: only the assembler spelling has any.
    virtual void code(IncludeWriter& writer, const CodeLines& section) const {
        static_cast<void>(writer);
        static_cast<void>(section);
    }

    // How the lines of pixel data are spelled.
    virtual const RowSpelling& rows() const = 0;
};

}  // namespace morvidex
