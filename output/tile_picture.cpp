// The tile set's PNG through libspng's encoder.
#include "output/tile_picture.h"

#include <spng.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "image/pixel_row_cursor.h"

namespace morvidex {

namespace {

struct ContextFree {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

// A 6-bit DAC value as 8 bits, its top bits repeated below it: 63 is 255.
uint8_t eightBits(uint8_t six) {
    return static_cast<uint8_t>(six << 2 | six >> 4);
}

}  // namespace

std::optional<Failure> writeTilePicture(ByteSink& sink, const AnalysedImage& sheet,
                                        const IncludeOptions& options) {
    const Picture& picture = sheet.picture();
    const Numbering numbering = includeNumbering(sheet, options);
    const Palette dac = dacOf(sheet, options);
    std::vector<uint8_t> rgba(size_t{picture.width} * picture.height * 4);
    const PixelRowCursor cursor(picture);
    PixelNumberer numberer(numbering);
    std::vector<uint8_t> numbers(picture.width);
    for (uint16_t y = 0; y < picture.height; ++y) {
        const PixelRow row = cursor.rowAt(y);
        numberer.numberRow(row, numbers.data());
        for (uint16_t x = 0; x < picture.width; ++x) {
            uint8_t* out = rgba.data() + (size_t{y} * picture.width + x) * 4;
            const Rgb6& colour = dac.entries[numbers[x]];
            const bool clear =
                (row.transparent != nullptr && row.transparent[x * row.flagStep()] != 0) ||
                (options.transparentKey && row.keyAt(x) == *options.transparentKey);
            out[0] = eightBits(colour.red);
            out[1] = eightBits(colour.green);
            out[2] = eightBits(colour.blue);
            out[3] = clear ? 0 : 255;
        }
    }
    std::unique_ptr<spng_ctx, ContextFree> context(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!context) {
        return fixedFailure(FixedText::NoMemory);
    }
    spng_set_option(context.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr header{picture.width, picture.height, 8, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 0, 0, 0};
    spng_set_ihdr(context.get(), &header);
    if (spng_encode_image(context.get(), rgba.data(), rgba.size(), SPNG_FMT_PNG,
                          SPNG_ENCODE_FINALIZE) != 0) {
        return Failure{"The tile set's picture could not be encoded", {}};
    }
    size_t length = 0;
    int error = 0;
    std::unique_ptr<void, decltype(&std::free)> buffer(
        spng_get_png_buffer(context.get(), &length, &error), &std::free);
    if (buffer == nullptr || error != 0) {
        return fixedFailure(FixedText::NoMemory);
    }
    if (!sink.write(std::string_view(static_cast<const char*>(buffer.get()), length))) {
        return fixedFailure(FixedText::WriteFailed);
    }
    return std::nullopt;
}

}  // namespace morvidex
