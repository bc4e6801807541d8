// Finding a 6-bit colour's entry in a palette with one table read, and the nearest entry of
// a colour that is not there.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "palette/palette.h"

namespace morvidex {

class PaletteIndex {
  public:
    static constexpr uint16_t kNone = 0xFFFF;

    // Each 6-bit colour names the palette's first entry of that colour; the entry `skip` (a
    // placeholder, say) is never found, and the entry `avoid` (the transparent number's) only
    // where no other entry is as good: a colour there and at another entry finds the other.
    // The entries `held` are never found either (numbers a game keeps for itself).
    explicit PaletteIndex(const Palette& palette, std::optional<uint16_t> skip = std::nullopt,
                          std::optional<uint16_t> avoid = std::nullopt,
                          std::span<const uint16_t> held = {});

    // The entry, or kNone.
    uint16_t find(Rgb6 colour) const { return entries_[codeOf(colour)]; }

    // The entry of smallest squared distance over the three channels, the lowest on a tie
    // (but the avoided one); the distance too. The palette must not be empty.
    std::pair<uint16_t, uint32_t> nearest(Rgb6 colour) const;

    // From now on the colour finds that entry.
    void assign(Rgb6 colour, uint16_t entry) { entries_[codeOf(colour)] = entry; }

  private:
    const Palette& palette_;
    std::optional<uint16_t> skip_;
    std::vector<uint16_t> held_;
    std::optional<uint16_t> avoid_;
    std::unique_ptr<uint16_t[]> entries_;  // 2^18 of them
};

}  // namespace morvidex
