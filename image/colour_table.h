// The distinct non-black colours of an image: at most 999, in order of first appearance in
// the stored pixels until sorted, with a small hash index so that finding a colour costs the
// same whatever the count.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "image/colour_key.h"
#include "image/picture.h"

namespace morvidex {

inline constexpr uint16_t kMaxColours = 999;

// Whether a palette of `count` colours is sorted: two colours or fewer keep the order in
// which they were found.
inline bool sortsColours(size_t count) {
    return count > 2;
}

class ColourTable {
  public:
    ColourTable() { slotKeys_.fill(kNoColourKey); }

    // Fills the table from the pixels in stored order. Black is skipped; the walk stops as
    // soon as the table holds kMaxColours keys, so colours first met after that are left out.
    // `threads` 0 chooses from the image size; any count gives the same table. False when
    // there was no memory for the work; the table is then empty.
    // Pixels of the colour `excluded` (a transparent key colour) are skipped like black. With
    // `blackIsColour`, opaque black (not flagged transparent) is a colour like the others.
    bool collectColours(const Picture& image, unsigned threads = 0, ColourKey excluded = 0,
                        bool blackIsColour = false);

    // The same for pixels given directly: 3 bytes each, blue, green, red; `flags`, where not
    // empty, one a pixel, 1 for transparent.
    bool collectColours(std::span<const uint8_t> storedPixels, unsigned threads = 0,
                        ColourKey excluded = 0, bool blackIsColour = false,
                        std::span<const uint8_t> flags = {});

    // Ascending key order; a table of two colours or fewer keeps the order they were found in.
    void sortColours();

    // The key's palette position, or none when the key is not in the table.
    std::optional<uint16_t> findColour(ColourKey key) const {
        for (uint32_t slot = slotOf(key);; slot = (slot + 1) & (kSlotCount - 1)) {
            if (slotKeys_[slot] == key) {
                return slotPositions_[slot];
            }
            if (slotKeys_[slot] == kNoColourKey) {
                return std::nullopt;
            }
        }
    }

    uint16_t count() const { return count_; }
    // Whether the pixels collected held black (transparent pixels read as black count too),
    // opaque black (not flagged transparent), and pixels of the excluded colour. Complete
    // unless the table filled up.
    bool blackSeen() const { return blackSeen_; }
    bool opaqueBlackSeen() const { return opaqueBlackSeen_; }
    bool excludedSeen() const { return excludedSeen_; }
    ColourKey key(uint16_t position) const { return keys_[position]; }
    std::span<const ColourKey> keys() const { return std::span(keys_).first(count_); }

  private:
    static constexpr uint32_t kSlotBits = 11;  // 2048 slots for 999 keys: probes stay short
    static constexpr uint32_t kSlotCount = 1u << kSlotBits;

    static uint32_t slotOf(ColourKey key) { return slotOfKey<kSlotBits>(key); }
    // Adds a key not yet in the table; false when the table is full.
    bool add(ColourKey key);
    void rebuildIndex();
    void collectInOrder(std::span<const uint8_t> storedPixels, ColourKey excluded,
                        bool blackIsColour, std::span<const uint8_t> flags);

    std::array<ColourKey, kMaxColours> keys_{};
    uint16_t count_ = 0;
    bool blackSeen_ = false;
    bool opaqueBlackSeen_ = false;
    bool excludedSeen_ = false;
    std::array<ColourKey, kSlotCount> slotKeys_;  // kNoColourKey marks an empty slot
    std::array<uint16_t, kSlotCount> slotPositions_{};
};

}  // namespace morvidex
