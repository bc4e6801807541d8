// Reading the frame data and cutting each sheet.
#include "driver/sheet_frames.h"

#include "driver/loaded_file.h"

namespace morvidex {

Outcome<FrameData> loadFrameData(const std::string& name) {
    LoadedFile file;
    std::string fault;
    // A stream is read up to 16 MiB: frame data of a sheet of thousands of frames is less.
    const auto bound = [](std::span<const uint8_t>) { return uint64_t{16} << 20; };
    switch (loadInputFile(name, file, bound)) {
        case LoadError::None: {
            Outcome<FrameData> data = readFrameData(file.view());
            if (data) {
                return data;
            }
            fault = data.failure().message;
            break;
        }
        case LoadError::Open:
            fault = "it cannot be opened";
            break;
        case LoadError::Memory:
            fault = "there is no memory for it";
            break;
        case LoadError::Read:
            fault = "it cannot be read";
            break;
    }
    return Failure{"The frame data " + name + " cannot be used: " + fault, {}};
}

Outcome<std::vector<FrameRect>> framesOf(const CommandLineOptions& options,
                                         const FrameData* frameData, const Picture& picture,
                                         std::optional<ColourKey> transparentKey) {
    if (options.frames) {
        Outcome<std::vector<FrameRect>> grid =
            gridFrames(picture, options.frames->first, options.frames->second, options.frameCount,
                       transparentKey);
        if (grid && grid->empty()) {
            return Failure{"Every frame of the sheet is transparent", {}};
        }
        return grid;
    }
    if (frameData == nullptr) {
        return std::vector<FrameRect>{};
    }
    if (auto outside = checkFramesInside(picture, frameData->frames, frameData->names)) {
        return *outside;
    }
    return frameData->frames;
}

}  // namespace morvidex
