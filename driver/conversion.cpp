// Analysing the loaded file and writing its include file.
#include "driver/conversion.h"

#include "driver/messages.h"
#include "output/include_writer.h"

namespace morvidex {

std::optional<std::string_view> Conversion::analyse(std::span<const uint8_t> loadedBlock) {
    // A refused image returns before its colours are collected, so write needs an analyse that
    // returned nullopt.
    if (ImageError error = image_.read(loadedBlock); error != ImageError::None) {
        return messageFor(error);
    }
    table_.collectColours(image_);
    return std::nullopt;
}

IncludeFileResult Conversion::write(ByteSink& sink, uint8_t indexOffset,
                                    std::string_view baseName) {
    // The writer lives for this call only, so a repeated write starts with a new one.
    IncludeWriter writer(sink);
    return writeIncludeFile(writer, table_, image_, indexOffset, baseName);
}

}  // namespace morvidex
