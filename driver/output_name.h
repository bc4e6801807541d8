// The output file's name and the labels' stem, derived from the input name.
#pragma once

#include <string>
#include <string_view>

#include "palette/palette_file.h"

namespace morvidex {

struct OutputName {
    std::string baseName;    // 0 to 8 characters: the file name up to its first '.'
    std::string outputName;  // the input's directory part, baseName, ".inc"
};

// The file name is what follows the last '/' or '\'; the output goes beside the input, named
// with `extension`. With `fullNames` the base name is the whole file name but its last
// extension (stemOf).
OutputName makeOutputName(std::string_view inputName,
                          std::string_view extension = kIncludeExtension, bool fullNames = false);

// A path's file name without its last extension: "art/ball_sheet.png" gives "ball_sheet",
// ".x.tga" gives ".x"; a name whose only dot leads it is kept whole.
std::string stemOf(std::string_view path);

}  // namespace morvidex
