// Choosing the entries, then mapping each picture onto them and collecting its colours anew.
#include "driver/reduce_colours.h"

#include <vector>

#include "palette/colour_reduction.h"

namespace morvidex {

namespace {

// Maps the picture onto the entries and analyses the result.
ImageError mapAndAnalyse(AnalysedImage& image, std::span<const Rgb6> entries,
                         const Reduction& reduction) {
    // The picture leaves the image here and goes back only through reanalyse. Where the mapping
    // fails it is not handed back, so a caller has to stop using this image.
    Picture picture = image.takePicture();
    if (!mapOntoEntries(picture, entries, reduction.dither, reduction.transparentKey)) {
        return ImageError::OutOfMemory;
    }
    return image.reanalyse(std::move(picture), reduction.rules);
}

// The entries chosen for the histogram after the fixed ones; none when there was no memory.
std::optional<std::vector<Rgb6>> chooseEntries(const ColourHistogram& histogram,
                                               const Reduction& reduction,
                                               std::span<const Rgb6> fixed) {
    if (!histogram.cells()) {
        return std::nullopt;
    }
    // The fixed entries keep the front places in their given order; the chosen ones follow and
    // come on top of them in number.
    std::vector<Rgb6> entries(fixed.begin(), fixed.end());
    const std::vector<Rgb6> chosen = reduceColours(histogram, reduction.colours, fixed);
    // An empty choice is right only when no colours were asked for; otherwise it is taken as a
    // lack of memory.
    if (chosen.empty() && reduction.colours > 0) {
        return std::nullopt;
    }
    entries.insert(entries.end(), chosen.begin(), chosen.end());
    return entries;
}

}  // namespace

ImageError reduceOwnColours(AnalysedImage& image, const Reduction& reduction) {
    // A picture within the limit is not mapped at all, so it is not dithered either.
    if (image.table().count() <= reduction.colours) {
        return ImageError::None;
    }
    ColourHistogram histogram;
    // Without cells nothing is added, and chooseEntries then reports the lack of memory.
    if (histogram.cells()) {
        histogram.add(image.picture(), reduction.transparentKey);
    }
    // One default Rgb6 is a fixed black beyond the limit: 15 colours then make up to 16 entries.
    // With black as a colour the list is empty, and black has to win one of the 15.
    const std::vector<Rgb6> black(reduction.rules.blackIsColour ? 0 : 1);  // free where it is
    const auto entries = chooseEntries(histogram, reduction, black);
    if (!entries) {
        return ImageError::OutOfMemory;
    }
    return mapAndAnalyse(image, *entries, reduction);
}

ImageError reduceColoursTogether(std::span<AnalysedImage* const> images, const Reduction& reduction,
                                 std::span<const Rgb6> fixed) {
    // One flag for each 18-bit colour code, six bits a channel. The fixed colours are marked
    // first, so they never count against the limit.
    std::vector<bool> seen(size_t{1} << 18, false);
    for (const Rgb6& colour : fixed) {
        seen[codeOf(colour)] = true;
    }
    size_t distinct = 0;
    bool full = false;
    auto count = [&](uint32_t code) {
        if (!seen[code]) {
            seen[code] = true;
            ++distinct;
        }
    };
    for (const AnalysedImage* image : images) {
        // A table at kMaxColours may not hold every colour of its picture, so its count is not
        // relied on and the reduction goes ahead.
        full = full || image->table().count() == kMaxColours;
        for (ColourKey key : image->table().keys()) {
            count(codeOf(rgb6Of(key)));
        }
        // Opaque black is noted apart from the keys. It adds to the count only where black is not
        // among the fixed colours.
        if (image->table().opaqueBlackSeen()) {
            count(0);
        }
    }
    if (!full && distinct <= reduction.colours) {
        return ImageError::None;
    }
    ColourHistogram histogram;
    if (histogram.cells()) {
        for (const AnalysedImage* image : images) {
            histogram.add(image->picture(), reduction.transparentKey);
        }
    }
    const auto entries = chooseEntries(histogram, reduction, fixed);
    if (!entries) {
        return ImageError::OutOfMemory;
    }
    // The first failure ends the loop with the earlier pictures already mapped and the later ones
    // not, so after an error the set is mixed.
    for (AnalysedImage* image : images) {
        if (const ImageError error = mapAndAnalyse(*image, *entries, reduction);
            error != ImageError::None) {
            return error;
        }
    }
    return ImageError::None;
}

ImageError ditherOntoPalette(AnalysedImage& image, const Palette& palette,
                             const Reduction& reduction) {
    if (palette.entries.empty()) {
        return ImageError::None;
    }
    // Every entry of the palette may be used; the `colours` limit plays no part here.
    return mapAndAnalyse(image, palette.entries, reduction);
}

}  // namespace morvidex
