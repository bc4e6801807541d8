// Numbering pixels through the cache.
#include "palette/numbering.h"

namespace morvidex {

namespace {

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace

uint8_t PixelNumberer::lookUp(ColourKey key) const {
    if (key == numbering_.transparentKey) {
        return numbering_.transparentNumber;
    }
    // A colour without a number (which the run's checks leave none of) is written as 0.
    return std::visit(
        Overloaded{
            [key](const OwnColours& own) -> uint8_t {
                if (key == 0 && !own.blackIsColour) {
                    return 0;
                }
                const auto position = own.table.findColour(key);
                return position ? static_cast<uint8_t>(own.offset + *position) : 0;
            },
            [key](const GivenPalette& given) -> uint8_t {
                const uint16_t entry = given.index.find(rgb6Of(key));
                return entry == PaletteIndex::kNone ? 0 : static_cast<uint8_t>(given.first + entry);
            },
        },
        numbering_.mode);
}

void PixelNumberer::numberRow(const PixelRow& row, uint8_t* out) {
    const uint8_t* pixel = row.first;
    const ptrdiff_t step = row.step;
    const uint16_t width = row.width;
    if (row.indexKeys != nullptr) {
        // Indices: numbered through a table of the palette's numbers, made once.
        if (indexKeys_ != row.indexKeys) {
            indexKeys_ = row.indexKeys;
            for (size_t k = 0; k < indexNumbers_.size(); ++k) {
                indexNumbers_[k] = numberOf(row.indexKeys[k]);
            }
        }
        for (uint16_t x = 0; x < width; ++x, pixel += step) {
            out[x] = indexNumbers_[*pixel];
        }
    } else {
        for (uint16_t x = 0; x < width; ++x, pixel += step) {
            out[x] = numberOf(keyOf(pixel));
        }
    }
    if (!numbering_.byFlags || row.transparent == nullptr) {
        return;
    }
    // The flags stand in the pixels' own order: a step of -3 bytes is one flag back.
    const uint8_t* flag = row.transparent;
    const ptrdiff_t flagStep = row.flagStep();
    const uint8_t transparent = numbering_.transparentNumber;
    for (uint16_t x = 0; x < width; ++x, flag += flagStep) {
        if (*flag != 0) {
            out[x] = transparent;
        }
    }
}

}  // namespace morvidex
