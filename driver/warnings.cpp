// Warning texts.
#include "driver/warnings.h"

#include <cstdio>

namespace morvidex {

namespace {

// A colour as #RRGGBB.
std::string hexColour(ColourKey key) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", redOf(key), greenOf(key), blueOf(key));
    return text;
}

// A colour as the palette writes it: 0RRh,0GGh,0BBh of 6-bit values.
std::string vgaText(ColourKey key) {
    char text[16];
    std::snprintf(text, sizeof text, "0%02xh,0%02xh,0%02xh", dacLevelOf(redOf(key)),
                  dacLevelOf(greenOf(key)), dacLevelOf(blueOf(key)));
    return text;
}

}  // namespace

std::string labelWarning(std::string_view label) {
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

std::string fusionWarning(const ColourFusion& fusion) {
    return std::to_string(fusion.duplicates) + " palette entr" +
           (fusion.duplicates == 1 ? "y has" : "ies have") +
           " the VGA colour of an earlier entry; the first: " + hexColour(fusion.first) + " and " +
           hexColour(fusion.second) + " both give " + vgaText(fusion.first) +
           ", the second first at x " + std::to_string(fusion.secondX) + ", y " +
           std::to_string(fusion.secondY);
}

std::string notInPaletteMessage(const PaletteMatch& match, std::string_view input,
                                std::string_view palette) {
    const ColourKey key = match.missingColour;
    return "colour " + std::to_string(redOf(key)) + "," + std::to_string(greenOf(key)) + "," +
           std::to_string(blueOf(key)) + " at x " + std::to_string(match.missingX) + ", y " +
           std::to_string(match.missingY) + " of " + std::string(input) +
           " is not in the palette " + std::string(palette);
}

std::string nearestWarning(const PaletteMatch& match, std::string_view palette) {
    return std::to_string(match.nearestPixels) + " pixel(s) have colours not in the palette " +
           std::string(palette) + " and take the nearest entry; the worst is " +
           std::to_string(match.worstDistance) + " away (squared distance of the 6-bit values)";
}

std::vector<std::string> pixelWarnings(const PixelBlockStats& stats) {
    std::vector<std::string> texts;
    if (stats.missingPixels > 0) {
        texts.push_back(std::to_string(stats.missingPixels) +
                        " pixel(s) have colours beyond the first 999 and are written as 0; the"
                        " first is at x " +
                        std::to_string(stats.firstMissing.x) + ", y " +
                        std::to_string(stats.firstMissing.y));
    }
    if (stats.oversizedValues > 0) {
        texts.push_back(std::to_string(stats.oversizedValues) +
                        " pixel value(s) are above 255 and do not fit a byte");
    }
    return texts;
}

}  // namespace morvidex
