// Reading frame data with nlohmann/json.
#include "image/frame_data.h"

#include <nlohmann/json.hpp>

#include "common/joined.h"
#include "common/terminal_text.h"

namespace morvidex {

namespace {

using Json = nlohmann::json;

// One entry's rectangle, or the fault of it.
Outcome<FrameRect> rectOf(const Json& entry, const std::string& name) {
    const std::string at = "the frame " + name;
    if (!entry.is_object() || !entry.contains("frame") || !entry["frame"].is_object()) {
        return Failure{at + " has no \"frame\": {x, y, w, h}", {}};
    }
    const Json& frame = entry["frame"];
    uint16_t values[4] = {};
    const char* keys[4] = {"x", "y", "w", "h"};
    for (size_t i = 0; i < 4; ++i) {
        if (!frame.contains(keys[i]) || !frame[keys[i]].is_number_integer() ||
            frame[keys[i]].get<int64_t>() < 0 || frame[keys[i]].get<int64_t>() > 65535) {
            return Failure{
                at + " has no \"" + keys[i] + "\" that is a whole number from 0 to 65535", {}};
        }
        values[i] = static_cast<uint16_t>(frame[keys[i]].get<int64_t>());
    }
    if (values[2] == 0 || values[3] == 0) {
        return Failure{at + " is empty (its w and h must be 1 or more)", {}};
    }
    return FrameRect{values[0], values[1], values[2], values[3]};
}

}  // namespace

Outcome<FrameData> readFrameData(std::span<const uint8_t> bytes) {
    // The object's keys in the file's order, as packers write them.
    const nlohmann::ordered_json document =
        nlohmann::ordered_json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (document.is_discarded()) {
        return Failure{"it is not JSON", {}};
    }
    if (!document.is_object() || !document.contains("frames") ||
        !(document["frames"].is_array() || document["frames"].is_object())) {
        return Failure{"it has no \"frames\" array or object", {}};
    }
    FrameData data;
    const auto& frames = document["frames"];
    size_t index = 0;
    for (auto item = frames.begin(); item != frames.end(); ++item, ++index) {
        std::string name = joined({"#", std::to_string(index)});
        if (frames.is_object()) {
            name = joined({"'", terminalText(item.key()), "'"});
        } else if (item->is_object() && item->contains("filename") &&
                   (*item)["filename"].is_string()) {
            name = joined({"#", std::to_string(index), " ('",
                           terminalText((*item)["filename"].get<std::string>()), "')"});
        }
        const Json entry = *item;
        Outcome<FrameRect> rect = rectOf(entry, name);
        if (!rect) {
            return rect.failure();
        }
        data.frames.push_back(*rect);
        data.names.push_back(name);
    }
    if (data.frames.empty()) {
        return Failure{"its \"frames\" are empty", {}};
    }
    return data;
}

}  // namespace morvidex
