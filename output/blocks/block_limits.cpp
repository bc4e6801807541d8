// The limits of compiled sprites and of the raw bytes' table.
#include "output/blocks/block_limits.h"

#include "output/blocks/compiled_sprite.h"
#include "output/blocks/sprite_runs.h"

namespace morvidex {

namespace {

// In the raw bytes, a sheet's table holds each frame's offset as a word: why they would not
// fit, or none when they do. A frame's rows take a byte a pixel; its runs are counted at their
// most.
std::optional<std::string> framesBeyondWords(const IncludeOptions& options) {
    const std::span<const FrameRect> frames = options.frames;
    if (options.format != OutputFormat::Bin || frames.empty()) {
        return std::nullopt;
    }
    const bool runs = options.sprite == SpriteForm::Runs;
    // The frames' table and frames, then the mirrored copy's where there is one.
    uint64_t at = 0;
    uint64_t last = 0;
    for (int copy = 0; copy < (options.mirror ? 2 : 1); ++copy) {
        at += 2 * frames.size();
        for (size_t k = 0; k < frames.size(); ++k) {
            const FrameShape shape = frameShapeOf(options, k, false);
            const uint64_t width = LinePlan::shownWidth(frames[k], shape);
            last = at;
            at += 4 + (runs ? runsBytesAtMost(static_cast<uint16_t>(width)) : width) *
                          LinePlan::shownHeight(frames[k], shape);
        }
    }
    if (last <= 65535) {
        return std::nullopt;
    }
    return "The frames take more than the 64 KiB that the table's 16-bit offsets reach: the "
           "last starts at byte " +
           std::to_string(last) + (runs ? " at most" : "");
}

// A compiled sprite stores relative to DI, within one 64 KiB segment: why it would not, or
// none.
std::optional<std::string> spriteBeyondSegment(const IncludeOptions& options,
                                               const Picture& picture) {
    if (options.sprite != SpriteForm::Compiled) {
        return std::nullopt;
    }
    const FrameRect whole{0, 0, picture.width, picture.height};
    const std::span<const FrameRect> blocks =
        options.frames.empty() ? std::span(&whole, 1) : options.frames;
    for (size_t k = 0; k < blocks.size(); ++k) {
        const FrameShape shape = frameShapeOf(options, k, false);
        const uint16_t width = LinePlan::shownWidth(blocks[k], shape);
        const uint16_t height = LinePlan::shownHeight(blocks[k], shape);
        if (compiledReach(width, height, options.planar) > 65536 || width > 320) {
            return "A compiled sprite of " + std::to_string(width) + "x" + std::to_string(height) +
                   " pixels does not fit the 320-byte rows of one 64 KiB screen";
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<Failure> blockLimitFailure(const IncludeOptions& options, const Picture& picture) {
    std::optional<std::string> failure = framesBeyondWords(options);
    if (!failure) {
        failure = spriteBeyondSegment(options, picture);
    }
    return failure ? std::optional<Failure>(Failure{std::move(*failure), {}}) : std::nullopt;
}

}  // namespace morvidex
