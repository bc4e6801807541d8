// Every file a run reads and every file it writes, and the check, made before anything is
// read, that no two of them are one directory entry where that would lose a file.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/outcome.h"

namespace morvidex {

struct RunFile {
    enum class Kind {
        Input,
        Include,
        Depfile,
        Palette,
        WrittenPalette,
        FrameData,
        Map,
        WrittenTiles,
        Tileset
    };
    Kind kind;
    std::string path;
    std::string input = {};  // the input it belongs to (Input, Include, Map)
};

// Two of the files that are one entry where that would lose one: two outputs, or an output
// and an input. An input replaced by its own include (-o ship.tga ship.tga) and a palette
// written back over the --palette it was read from are what a user may ask for. The message
// names both; none when there is no clash.
std::optional<Failure> findFileClash(const std::vector<RunFile>& files);

}  // namespace morvidex
