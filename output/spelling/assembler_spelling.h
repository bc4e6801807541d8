// The include as NASM, YASM, FASM, MASM and TASM all read it: comments after ';', labels at
// the start of a line, `equ` for the equates (or fasm's `=`, which it resolves in any order),
// `db` and `dw` for the data, CR LF line ends.
#pragma once

#include "output/spelling/include_spelling.h"

namespace morvidex {

class AssemblerSpelling : public IncludeSpelling {
  public:
    explicit AssemblerSpelling(bool fasmEquates = false) : fasmEquates_(fasmEquates) {}

    void header(IncludeWriter& writer, const HeaderComment& section) const override;
    void equates(IncludeWriter& writer, const EquateBlock& section) const override;
    void palette(IncludeWriter& writer, const PaletteBlock& section) const override;
    void size(IncludeWriter& writer, const SizeLine& section) const override;
    void frameTable(IncludeWriter& writer, const FrameTable& section) const override;
    void wordTable(IncludeWriter& writer, const WordTable& section) const override;
    void tileMap(IncludeWriter& writer, const TileMapLines& section) const override;
    void code(IncludeWriter& writer, const CodeLines& section) const override;
    const RowSpelling& rows() const override { return kAssemblerRows; }

  private:
    bool fasmEquates_;
};

}  // namespace morvidex
