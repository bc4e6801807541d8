// Collecting, sorting and indexing the colour table.
#include "image/colour_table.h"

#include <algorithm>
#include <array>
#include <new>
#include <vector>

#include "common/parallel_work.h"
#include "image/index_use.h"

namespace morvidex {

bool ColourTable::collectColours(const Picture& image, unsigned threads, ColourKey excluded,
                                 bool blackIsColour) {
    if (image.heldAsIndices()) {
        // The indices used, in order of first appearance, stand for the pixels: a walk over
        // them meets the colours, and the transparent ones, as a walk over the pixels would.
        const auto used = indicesInOrderOfUse(image, threads);
        if (!used) {
            return false;
        }
        std::vector<uint8_t> pixels;
        std::vector<uint8_t> flags;
        for (const uint8_t index : *used) {
            const ColourKey key = image.indexKeys[index];
            pixels.insert(pixels.end(), {blueOf(key), greenOf(key), redOf(key)});
            flags.push_back(image.indexTransparent[index]);
        }
        collectInOrder(pixels, excluded, blackIsColour, flags);
        return true;
    }
    // Flags are read where a pixel is black; a picture without them has no transparent
    // pixel but those of the key colour.
    std::span<const uint8_t> flags;
    if (image.transparent) {
        flags = std::span<const uint8_t>(image.transparent.get(), image.pixelCount());
    }
    return collectColours(image.pixels, threads, excluded, blackIsColour, flags);
}

bool ColourTable::collectColours(std::span<const uint8_t> storedPixels, unsigned threads,
                                 ColourKey excluded, bool blackIsColour,
                                 std::span<const uint8_t> flags) {
    const size_t pixelCount = storedPixels.size() / 3;
    threads = threadCountFor(pixelCount, threads);
    if (threads <= 1 || pixelCount < threads) {
        collectInOrder(storedPixels, excluded, blackIsColour, flags);
        return true;
    }
    // Each part of the pixels collects its own first colours. Merged part after part, they
    // give exactly the first colours of the whole walk: a colour first met in part k beyond
    // that part's 999th new colour is preceded by 999 others and cannot enter the table.
    std::vector<ColourTable> parts;
    try {
        parts.resize(threads);
    } catch (const std::bad_alloc&) {
        collectInOrder(storedPixels, excluded, blackIsColour, flags);  // slower, the same table
        return true;
    }
    const size_t perPart = pixelCount / threads;
    const bool done = runOnThreads(threads, [&](unsigned part) {
        const size_t first = part * perPart;
        const size_t count = part + 1 == threads ? pixelCount - first : perPart;
        parts[part].collectInOrder(storedPixels.subspan(first * 3, count * 3), excluded,
                                   blackIsColour,
                                   flags.empty() ? flags : flags.subspan(first, count));
    });
    *this = ColourTable();
    if (!done) {
        return false;
    }
    for (const ColourTable& part : parts) {
        blackSeen_ = blackSeen_ || part.blackSeen_;
        opaqueBlackSeen_ = opaqueBlackSeen_ || part.opaqueBlackSeen_;
        excludedSeen_ = excludedSeen_ || part.excludedSeen_;
    }
    for (const ColourTable& part : parts) {
        for (ColourKey key : part.keys()) {
            if (!findColour(key) && !add(key)) {
                return true;
            }
        }
    }
    return true;
}

void ColourTable::collectInOrder(std::span<const uint8_t> storedPixels, ColourKey excluded,
                                 bool blackIsColour, std::span<const uint8_t> flags) {
    *this = ColourTable();
    // The keys met lately, direct-mapped: nearly every pixel is settled by one comparison,
    // whether its colour repeats the last pixel's or an earlier one's.
    constexpr uint32_t kSeenBits = 12;
    constexpr uintptr_t kFetchAhead = 2048;
    std::array<ColourKey, size_t{1} << kSeenBits> seen;
    seen.fill(kNoColourKey);
    const uint8_t* start = storedPixels.data();
    const uint8_t* end = start + storedPixels.size() / 3 * 3;
    for (const uint8_t* p = start; p != end; p += 3) {
        // The input's pages may lie anywhere in memory: fetching ahead hides the stall that
        // each new page would cost (a prefetch past the end never faults).
        __builtin_prefetch(
            reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(p) + kFetchAhead));
        const ColourKey key = keyOf(p);
        const uint32_t slot = slotOfKey<kSeenBits>(key);
        if (seen[slot] == key) [[likely]] {
            continue;
        }
        if (key == 0) {
            // Black is opaque where its flag says so, and then (where black is a colour)
            // enters the table; black pixels are looked at until one is opaque, and only
            // then settled by the cache like any other colour.
            blackSeen_ = true;
            if (!opaqueBlackSeen_ &&
                (flags.empty() || flags[static_cast<size_t>(p - start) / 3] == 0)) {
                opaqueBlackSeen_ = true;
                if (blackIsColour && (!add(0) || count_ == kMaxColours)) {
                    return;
                }
            }
            if (opaqueBlackSeen_) {
                seen[slot] = key;
            }
            continue;
        }
        seen[slot] = key;
        if (key == excluded) {
            excludedSeen_ = true;
            continue;
        }
        if (findColour(key)) {
            continue;
        }
        if (!add(key) || count_ == kMaxColours) {
            return;
        }
    }
}

bool ColourTable::add(ColourKey key) {
    if (count_ == kMaxColours) {
        return false;
    }
    uint32_t slot = slotOf(key);
    while (slotKeys_[slot] != kNoColourKey) {
        slot = (slot + 1) & (kSlotCount - 1);
    }
    slotKeys_[slot] = key;
    slotPositions_[slot] = count_;
    keys_[count_++] = key;
    return true;
}

void ColourTable::sortColours() {
    if (!sortsColours(count_)) {
        return;
    }
    // The keys are distinct, so any sort gives the one ascending order.
    std::sort(keys_.begin(), keys_.begin() + count_);
    rebuildIndex();
}

void ColourTable::rebuildIndex() {
    slotKeys_.fill(kNoColourKey);
    const uint16_t count = count_;
    count_ = 0;
    for (uint16_t i = 0; i < count; ++i) {
        add(keys_[i]);
    }
}

}  // namespace morvidex
