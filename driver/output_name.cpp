// Deriving baseName and the output file name.
#include "driver/output_name.h"

#include <algorithm>

#include "palette/palette_file.h"

namespace morvidex {

namespace {

// Gives the path's full length when it ends in a separator, so the file name is then empty rather
// than an error.
size_t fileNameStart(std::string_view path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? 0 : slash + 1;
}

}  // namespace

std::string stemOf(std::string_view path) {
    const std::string_view fileName = path.substr(fileNameStart(path));
    const size_t dot = fileName.rfind('.');
    return std::string(dot == std::string_view::npos || dot == 0 ? fileName
                                                                 : fileName.substr(0, dot));
}

OutputName makeOutputName(std::string_view inputName, std::string_view extension, bool fullNames) {
    const size_t nameStart = fileNameStart(inputName);
    std::string_view fileName = inputName.substr(nameStart);
    // Without a dot, find gives npos and the minimum cuts at 8: "explosion_big" becomes
    // "explosio". With dots the first one ends the name, so "ball.v2.tga" gives "ball" and
    // ".x.tga" an empty name.
    fileName = fileName.substr(0, std::min(fileName.find('.'), size_t{8}));

    OutputName name;
    name.baseName = fullNames ? stemOf(inputName) : std::string(fileName);
    // The directory part still ends in its separator, so "art/ball.tga" with ".inc" gives
    // "art/ball.inc".
    name.outputName =
        std::string(inputName.substr(0, nameStart)) + name.baseName + std::string(extension);
    return name;
}

}  // namespace morvidex
