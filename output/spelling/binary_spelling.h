// The include as the raw bytes its dw and db lines assemble to, for a program that loads a
// picture at run time: width and height as little-endian words, then a byte a pixel. No
// palette (--write-palette writes it) and no text.
#pragma once

#include "output/spelling/include_spelling.h"

namespace morvidex {

class BinarySpelling : public IncludeSpelling {
  public:
    void header(IncludeWriter&, const HeaderComment&) const override {}
    void equates(IncludeWriter&, const EquateBlock&) const override {}
    void palette(IncludeWriter&, const PaletteBlock&) const override {}
    void size(IncludeWriter& writer, const SizeLine& section) const override;
    void frameTable(IncludeWriter& writer, const FrameTable& section) const override;
    void wordTable(IncludeWriter& writer, const WordTable& section) const override;
    void tileMap(IncludeWriter& writer, const TileMapLines& section) const override;
    const RowSpelling& rows() const override;
};

}  // namespace morvidex
