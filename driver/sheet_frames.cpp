// Reading the frame data and cutting each sheet.
#include "driver/sheet_frames.h"

#include "platform/loaded_file.h"

namespace morvidex {

// Turns the run's frame data into rectangles and checks them against each sheet. loadFrameData
// reads and parses the data once, and framesOf takes the result for each picture, where a grid
// given in the options takes precedence over it. A failure comes back as text for the user, not as
// an exception.
Outcome<FrameData> loadFrameData(const std::string& name) {
    LoadedFile file;
    // A stream is read up to 16 MiB: frame data of a sheet of thousands of frames is less.
    const auto bound = [](std::span<const uint8_t>) { return uint64_t{16} << 20; };
    // One string takes the fault of the read or, further down, of the parser, so both end in the
    // same failure naming the file.
    std::string fault(faultOf(loadInputFile(name, file, bound)));
    if (fault.empty()) {
        Outcome<FrameData> data = readFrameData(file.view());
        if (data) {
            return data;
        }
        fault = data.failure().message;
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
        // A failed grid passes on as it is; only a successful but empty one gets this message.
        if (grid && grid->empty()) {
            return Failure{"Every frame of the sheet is transparent", {}};
        }
        return grid;
    }
    // An empty list means the input is not cut into frames.
    if (frameData == nullptr) {
        return std::vector<FrameRect>{};
    }
    if (frameData->frames.size() > kMostFrames) {
        return Failure{"The frame data names " + std::to_string(frameData->frames.size()) +
                           " frames, more than the " + std::to_string(kMostFrames) +
                           " a table of frames can index",
                       {}};
    }
    if (auto outside = checkFramesInside(picture, frameData->frames, frameData->names)) {
        return *outside;
    }
    return frameData->frames;
}

}  // namespace morvidex
