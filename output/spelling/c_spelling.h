// The include as a C header for DOS compilers (Open Watcom, DJGPP, gcc-ia16) and any other:
// an include guard, the sizes and numbers as macros, the palette and the pixels as arrays of
// unsigned char. It compiles as C89, C99 and C++. The arrays are declared MORVIDEX_FAR,
// which is empty unless the program defines it (as far or __far for a 16-bit compiler whose
// data model puts arrays above 64 KiB in a far segment); MORVIDEX_UNUSED keeps gcc and clang
// from warning of an array a program does not use.
#pragma once

#include "output/spelling/include_spelling.h"

namespace morvidex {

class CSpelling : public IncludeSpelling {
  public:
    void header(IncludeWriter& writer, const HeaderComment& section) const override;
    void equates(IncludeWriter& writer, const EquateBlock& section) const override;
    void palette(IncludeWriter& writer, const PaletteBlock& section) const override;
    void size(IncludeWriter& writer, const SizeLine& section) const override;
    void frameTable(IncludeWriter& writer, const FrameTable& section) const override;
    void wordTable(IncludeWriter& writer, const WordTable& section) const override;
    void tileMap(IncludeWriter& writer, const TileMapLines& section) const override;
    void blockEnd(IncludeWriter& writer, const BlockEnd& section) const override;
    void fileEnd(IncludeWriter& writer, const FileEnd& section) const override;
    const RowSpelling& rows() const override;
};

}  // namespace morvidex
