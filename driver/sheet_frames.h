// The frames of a run's sheets: the frame data --frames-from names, read once for the run,
// and each input's frames by --frames or by that data.
#pragma once

#include <optional>
#include <vector>

#include "common/outcome.h"
#include "driver/command_line.h"
#include "image/frame_data.h"
#include "image/picture.h"

namespace morvidex {

// The frame data of --frames-from, or why it cannot be used.
Outcome<FrameData> loadFrameData(const std::string& name);

// The input's frames (none without --frames or frame data), or why the sheet cannot be cut
// so.
Outcome<std::vector<FrameRect>> framesOf(const CommandLineOptions& options,
                                         const FrameData* frameData, const Picture& picture,
                                         std::optional<ColourKey> transparentKey);

}  // namespace morvidex
