// Warning texts.
#include "driver/warnings.h"

#include <algorithm>
#include <cstdio>

#include "image/rgb6.h"

namespace morvidex {

namespace {

// A colour as #RRGGBB.
std::string hexColour(ColourKey key) {
    // Eight characters hold the # sign, six hex digits and the closing zero exactly, as long as
    // each channel is at most 255; snprintf cuts longer text short instead of writing past the
    // array.
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", redOf(key), greenOf(key), blueOf(key));
    return text;
}

// A colour as the palette writes it: 0RRh,0GGh,0BBh of 6-bit values.
std::string vgaText(Rgb6 colour) {
    // Each value takes four characters (63 is written 03fh), so three of them, two commas and the
    // closing zero need 15 of the 16.
    char text[16];
    std::snprintf(text, sizeof text, "0%02xh,0%02xh,0%02xh", colour.red, colour.green, colour.blue);
    return text;
}

// Reduces a full colour to its 6-bit values with rgb6Of, then hands over to the Rgb6 overload, so
// a message can show one key both as #RRGGBB and as its VGA value.
std::string vgaText(ColourKey key) {
    return vgaText(rgb6Of(key));
}

// "x X, y Y" of the picture; in a sheet, of the frame that holds the place.
std::string placeText(uint16_t x, uint16_t y, std::span<const FrameRect> frames) {
    // No frames means a plain picture, not a sheet, so the coordinates stand without any mention
    // of a frame.
    if (frames.empty()) {
        return "x " + std::to_string(x) + ", y " + std::to_string(y);
    }
    // The coordinates printed here are those of the found place, not the x and y passed in, which
    // count from the sheet's corner.
    if (const auto place = framePlaceOf(frames, x, y)) {
        return "x " + std::to_string(place->x) + ", y " + std::to_string(place->y) + " of frame " +
               std::to_string(place->frame);
    }
    // A sheet's frames need not cover all of it; a pixel between them keeps its sheet coordinates,
    // and the text says so.
    return "x " + std::to_string(x) + ", y " + std::to_string(y) + " of the sheet, in no frame";
}

}  // namespace

std::string labelWarning(std::string_view label) {
    // The view is copied into a string because operator+ does not join a literal and a
    // string_view.
    return "the label '" + std::string(label) +
           "' is not an assembler name (letters, digits and _, not starting with a digit, not a"
           " register, instruction or directive), so the include will not assemble; name the"
           " labels with --label=NAME";
}

std::string cLabelWarning(std::string_view label) {
    return "the label '" + std::string(label) +
           "' is not a C name (letters, digits and _, not starting with a digit, not a keyword),"
           " so the header will not compile; name the labels with --label=NAME";
}

std::string fusionWarning(const ColourFusion& fusion, std::span<const FrameRect> frames) {
    // The noun and verb are split at "entr" so that both agree with the count: 1 gives "1 palette
    // entry has", 3 gives "3 palette entries have". The VGA value is worked out from the first
    // colour alone, since the second gives the same one; the place is where the second colour
    // first appears.
    return std::to_string(fusion.duplicates) + " palette entr" +
           (fusion.duplicates == 1 ? "y has" : "ies have") +
           " the VGA colour of an earlier entry; the first: " + hexColour(fusion.first) + " and " +
           hexColour(fusion.second) + " both give " + vgaText(fusion.first) +
           ", the second first at " + placeText(fusion.secondX, fusion.secondY, frames);
}

std::string notInPaletteMessage(const PaletteMatch& match, std::string_view input,
                                std::string_view palette, std::span<const FrameRect> frames) {
    // The missing colour and its place mean something only when the match found a colour the
    // palette lacks, so call this for an incomplete match. Channels are written in decimal here,
    // unlike the hex of the fusion warning.
    const ColourKey key = match.missingColour;
    return "colour " + std::to_string(redOf(key)) + "," + std::to_string(greenOf(key)) + "," +
           std::to_string(blueOf(key)) + " at " +
           placeText(match.missingX, match.missingY, frames) + " of " + std::string(input) +
           " is not in the palette " + std::string(palette);
}

std::string nearestWarning(const PaletteMatch& match, std::string_view palette) {
    // The distance is printed as the match holds it, with no root taken, which is why the text
    // calls it squared.
    return std::to_string(match.nearestPixels) + " pixel(s) have colours not in the palette " +
           std::string(palette) + " and take the nearest entry; the worst is " +
           std::to_string(match.worstDistance) + " away (squared distance of the 6-bit values)";
}

std::string ditheredWarning(const PaletteMatch& match, std::string_view palette) {
    return std::to_string(match.nearestPixels) + " pixel(s) have colours not in the palette " +
           std::string(palette) +
           " and are dithered over its entries; the farthest from its nearest entry is " +
           std::to_string(match.worstDistance) + " away (squared distance of the 6-bit values)";
}

std::string translucentWarning(uint64_t pixels) {
    return std::to_string(pixels) +
           " opaque pixel(s) have an alpha below 255 and are written as if it were 255 (an"
           " antialiased edge shows as a halo over another background); --alpha-threshold=A"
           " makes an alpha below A transparent";
}

std::string blackAndTransparentWarning() {
    return "opaque black and transparent pixels are both written 0, so a game that skips 0"
           " loses the black too; --opaque-black gives black a number of its own";
}

std::string transparentNumberWarning(unsigned number, Rgb6 colour) {
    const std::string n = std::to_string(number);
    // The colour is a palette entry, already in 6-bit values, so the Rgb6 overload writes it
    // without conversion.
    return "opaque pixels of the palette's colour " + vgaText(colour) +
           " and transparent pixels are both written " + n + ", so a game that skips " + n +
           " loses that colour too; --transparent-index=N moves the transparent number, or a"
           " second entry of that colour in the palette takes its pixels";
}

std::string tooManyColoursMessage(uint64_t colours, unsigned offset) {
    // The numbers from the offset to 255 are 256 - offset: an offset of 10 leaves 246. The cap
    // makes offsets 0 and 1 both suggest 255. The offset must not pass 255, or the unsigned
    // subtraction leaves no usable count.
    const unsigned most = std::min(255u, 256 - offset);
    // The last number is offset + colours - 1, summed in 64 bits: 300 colours from offset 10 are
    // numbered 10 to 309. The count must be at least 1 for that range to make sense.
    return "The picture has " + std::to_string(colours) + " colours, numbered " +
           std::to_string(offset) + " to " + std::to_string(offset + colours - 1) +
           ", but a byte holds numbers up to 255: reduce them with --colours=" +
           std::to_string(most) + ", or map them onto a palette with --palette=FILE --nearest";
}

std::string paletteNumbersMessage(size_t largest, unsigned offset) {
    std::string text = "The palette entries the picture uses are numbered up to " +
                       std::to_string(largest) + ", but a byte holds numbers up to 255";
    // With an offset of 0 there is no lower one to choose, so the advice is left out and only the
    // fault is told; an offset of 10 adds "choose an offset below -a10".
    if (offset > 0) {
        text += ": choose an offset below -a" + std::to_string(offset);
    }
    return text;
}

}  // namespace morvidex
