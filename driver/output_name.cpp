// Deriving baseName and the output file name.
#include "driver/output_name.h"

#include <algorithm>

#include "palette/palette_file.h"

namespace morvidex {

OutputName makeOutputName(std::string_view inputName, std::string_view extension) {
    const size_t slash = inputName.find_last_of("/\\");
    const size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    std::string_view fileName = inputName.substr(nameStart);
    fileName = fileName.substr(0, std::min(fileName.find('.'), size_t{8}));

    OutputName name;
    name.baseName = std::string(fileName);
    name.outputName =
        std::string(inputName.substr(0, nameStart)) + name.baseName + std::string(extension);
    return name;
}

}  // namespace morvidex
