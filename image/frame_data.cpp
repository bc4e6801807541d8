// Reading frame data with nlohmann/json's event parser: only the frames are kept, as they are
// read, so memory follows the frames and not the file, and no document is built.
#include "image/frame_data.h"

#include <array>
#include <map>
#include <new>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include "common/joined.h"
#include "common/terminal_text.h"

namespace morvidex {

namespace {

using Json = nlohmann::json;

// Frame data holds a few levels (the file, its frames, an entry, its rectangle; a packer's
// meta a few more): far deeper is no frame data, and is refused before it costs anything.
constexpr size_t kDeepest = 32;

// What frame data for a sheet of 65,535 frames takes, and more: a file larger is refused.
constexpr size_t kLargest = size_t{8} << 20;

constexpr std::array<const char*, 4> kRectKeys = {"x", "y", "w", "h"};

// The events of the parser, kept as far as frame data needs them.
class FrameDataReader : public nlohmann::json_sax<Json> {
  public:
    // The frames, or the first fault met (in the file's order); none where parsing stopped
    // because the JSON is not JSON.
    std::optional<Outcome<FrameData>> result() {
        if (stopped_) {
            return Outcome<FrameData>(Failure{*stopped_, {}});
        }
        if (notJson_) {
            return std::nullopt;
        }
        if (fault_) {
            return Outcome<FrameData>(Failure{*fault_, {}});
        }
        if (!framesSeen_) {
            return Outcome<FrameData>(Failure{"it has no \"frames\" array or object", {}});
        }
        if (data_.frames.empty()) {
            return Outcome<FrameData>(Failure{"its \"frames\" are empty", {}});
        }
        if (animationBad_) {
            return Outcome<FrameData>(
                Failure{"its \"animations\" are not an object of lists of frame names", {}});
        }
        if (const auto fault = animationFault()) {
            return Outcome<FrameData>(Failure{*fault, {}});
        }
        if (const auto tags = metaFault()) {
            return Outcome<FrameData>(Failure{*tags, {}});
        }
        return Outcome<FrameData>(std::move(data_));
    }

    bool null() override { return value(); }
    bool boolean(bool v) override {
        if (level_ == Level::EntryValue && lastKey_ == "rotated") {
            rotated_ = v;
            rotatedSeen_ = true;
        }
        return value();
    }
    bool number_integer(number_integer_t v) override { return integer(v); }
    bool number_unsigned(number_unsigned_t v) override {
        return integer(v > 65535 ? int64_t{65536} : static_cast<int64_t>(v));
    }
    bool number_float(number_float_t, const string_t&) override { return value(); }
    bool string(string_t& text) override {
        if (level_ == Level::EntryValue && lastKey_ == "filename" && arrayForm_) {
            filename_ = text;
        } else if (level_ == Level::Tag && lastKey_ == "name") {
            tag_.name = text;
        } else if (level_ == Level::Tag && lastKey_ == "direction") {
            tagDirection_ = text;
        } else if (level_ == Level::Slice && lastKey_ == "name") {
            slice_.name = text;
        } else if (level_ == Level::Animation) {
            animations_.back().second.push_back(text);
            return true;
        }
        return value();
    }
    bool binary(binary_t&) override { return value(); }

    bool start_object(std::size_t) override { return open(true); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& name) override {
        switch (level_) {
            case Level::Root:
                if ((name == "frames" || name == "animations") &&
                    !once(rootKeys_, name, joined({"it has \"", name, "\" twice"}))) {
                    return false;
                }
                break;
            case Level::Animations:
                if (!once(animationNames_, name,
                          joined({"two animations are named '", terminalText(name), "'"}))) {
                    return false;
                }
                break;
            case Level::Frames:
                // An entry by name, in the object form.
                if (!once(entryNames_, name,
                          joined({"two frames are named '", terminalText(name), "'"}))) {
                    return false;
                }
                entryName_ = name;
                break;
            case Level::EntryValue:
                if ((name == "frame" || name == "filename" || name == "rotated" ||
                     name == "spriteSourceSize" || name == "sourceSize" || name == "duration") &&
                    !once(entryKeys_, name,
                          joined({"the frame ", currentName(), " has \"", name, "\" twice"}))) {
                    return false;
                }
                break;
            case Level::Rect:
                if (isRectKey(name) &&
                    !once(rectKeys_, name,
                          joined({"the frame ", currentName(), " has \"", name, "\" twice"}))) {
                    return false;
                }
                break;
            default:
                break;
        }
        lastKey_ = name;
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        notJson_ = true;
        return false;
    }

  private:
    // Where the parser is: the levels frame data gives a meaning, and everything else.
    enum class Level {
        Document,
        Root,
        Frames,
        EntryValue,
        Rect,
        Source,
        Cell,
        Meta,
        Tags,
        Tag,
        Slices,
        Slice,
        SliceKeys,
        SliceKey,
        Bounds,
        Pivot,
        Animations,
        Animation,
        Other
    };
    // A value that is not a number and not a container.
    bool value() {
        leaf();
        return true;
    }

    bool integer(int64_t v) {
        const std::optional<uint16_t> word =
            v >= 0 && v <= 65535 ? std::optional<uint16_t>(static_cast<uint16_t>(v)) : std::nullopt;
        if (level_ == Level::Rect && isRectKey(lastKey_)) {
            rect_[rectIndex(lastKey_)] = word;
        } else if (level_ == Level::Source && (lastKey_ == "x" || lastKey_ == "y")) {
            source_[lastKey_ == "x" ? 0 : 1] = word;
        } else if (level_ == Level::Cell && (lastKey_ == "w" || lastKey_ == "h")) {
            cell_[lastKey_ == "w" ? 0 : 1] = word;
        } else if (level_ == Level::EntryValue && lastKey_ == "duration") {
            duration_ = word;
            durationSeen_ = true;
        } else if (level_ == Level::Tag && (lastKey_ == "from" || lastKey_ == "to")) {
            (lastKey_ == "from" ? tagFrom_ : tagTo_) = word;
        } else if (level_ == Level::SliceKey && lastKey_ == "frame") {
            keyFrame_ = word;
        } else if (level_ == Level::Bounds && isRectKey(lastKey_)) {
            bounds_[rectIndex(lastKey_)] = word;
        } else if (level_ == Level::Pivot && (lastKey_ == "x" || lastKey_ == "y")) {
            pivot_[lastKey_ == "x" ? 0 : 1] = word;
        }
        leaf();
        return true;
    }

    // A value that is not a container, where a container was wanted.
    void leaf() {
        if (level_ == Level::Animation || level_ == Level::Animations ||
            (level_ == Level::Root && lastKey_ == "animations")) {
            animationBad_ = true;  // not a list of frame names
        }
        // A document that is not an object, or "frames" that is neither an array nor an
        // object, has no frames: framesSeen_ stays false.
        if (level_ == Level::Frames) {
            entryStart();
            entryEnd(false);  // an entry that is not an object
        } else if (level_ == Level::EntryValue && lastKey_ == "frame") {
            frameBad_ = true;
        } else if (level_ == Level::EntryValue && lastKey_ == "rotated" && !rotatedSeen_) {
            rotatedBad_ = true;
        } else if (level_ == Level::EntryValue && lastKey_ == "duration" && !durationSeen_) {
            durationSeen_ = true;  // not a whole number: at fault
        }
    }

    bool open(bool object) {
        if (stack_.size() >= kDeepest) {
            stopped_ = joined({"it nests deeper than ", std::to_string(kDeepest), " levels"});
            return false;
        }
        stack_.push_back(level_);
        Level next = Level::Other;
        switch (level_) {
            case Level::Document:
                next = object ? Level::Root : Level::Other;
                break;
            case Level::Root:
                if (lastKey_ == "frames") {
                    framesSeen_ = true;
                    arrayForm_ = !object;
                    next = Level::Frames;
                } else if (lastKey_ == "meta" && object) {
                    next = Level::Meta;
                } else if (lastKey_ == "animations") {
                    next = object ? Level::Animations : Level::Other;
                    animationBad_ = !object;
                }
                break;
            case Level::Animations:
                animations_.emplace_back(lastKey_, std::vector<std::string>{});
                if (!object) {
                    next = Level::Animation;
                } else {
                    animationBad_ = true;
                }
                break;
            case Level::Animation:
                animationBad_ = true;
                break;
            case Level::Meta:
                next = lastKey_ == "frameTags" && !object ? Level::Tags
                       : lastKey_ == "slices" && !object  ? Level::Slices
                                                          : Level::Other;
                break;
            case Level::Slices:
                if (object) {
                    slice_ = {};
                    next = Level::Slice;
                }
                break;
            case Level::Slice:
                next = lastKey_ == "keys" && !object ? Level::SliceKeys : Level::Other;
                break;
            case Level::SliceKeys:
                if (object) {
                    keyFrame_.reset();
                    bounds_ = {};
                    pivot_ = {};
                    pivotSeen_ = false;
                    next = Level::SliceKey;
                }
                break;
            case Level::SliceKey:
                if (object && lastKey_ == "bounds") {
                    next = Level::Bounds;
                } else if (object && lastKey_ == "pivot") {
                    pivotSeen_ = true;
                    next = Level::Pivot;
                }
                break;
            case Level::Tags:
                if (object) {
                    tag_ = {};
                    tagFrom_.reset();
                    tagTo_.reset();
                    tagDirection_ = "forward";
                    next = Level::Tag;
                }
                break;
            case Level::Frames:
                entryStart();
                if (object) {
                    next = Level::EntryValue;
                } else {
                    entryNotObject_ = true;
                }
                break;
            case Level::EntryValue:
                if (lastKey_ == "rotated") {
                    rotatedBad_ = true;
                }
                if (lastKey_ == "frame") {
                    if (object) {
                        frameObject_ = true;
                        next = Level::Rect;
                    } else {
                        frameBad_ = true;
                    }
                } else if (lastKey_ == "spriteSourceSize" && object) {
                    sourceSeen_ = true;
                    next = Level::Source;
                } else if (lastKey_ == "sourceSize" && object) {
                    cellSeen_ = true;
                    next = Level::Cell;
                }
                break;
            default:
                break;
        }
        level_ = next;
        return true;
    }

    bool close() {
        const Level closed = level_;
        level_ = stack_.back();
        stack_.pop_back();
        if (closed == Level::Tag) {
            tagEnd();
        } else if (closed == Level::SliceKey) {
            sliceKeyEnd();
        } else if (closed == Level::Slice) {
            sliceEnd();
        }
        if (closed == Level::EntryValue || (level_ == Level::Frames && closed == Level::Other)) {
            entryEnd(closed == Level::EntryValue && !entryNotObject_);
        }
        if (level_ == Level::Root) {
            lastKey_.clear();
        }
        return true;
    }

    void entryStart() {
        ++entries_;
        entryKeys_.clear();
        rectKeys_.clear();
        rect_ = {};
        frameObject_ = false;
        frameBad_ = false;
        entryNotObject_ = false;
        filename_.reset();
        rotated_ = false;
        rotatedSeen_ = false;
        rotatedBad_ = false;
        source_ = {};
        cell_ = {};
        sourceSeen_ = false;
        cellSeen_ = false;
        duration_.reset();
        durationSeen_ = false;
    }

    // An entry read: its rectangle kept, or the fault of it noted (the first in the file).
    void entryEnd(bool isObject) {
        const std::string name = currentName();
        std::optional<std::string> fault;
        if (!isObject || !frameObject_ || frameBad_) {
            fault = joined({"the frame ", name, " has no \"frame\": {x, y, w, h}"});
        } else {
            for (size_t i = 0; i < kRectKeys.size() && !fault; ++i) {
                if (!rect_[i]) {
                    fault = joined({"the frame ", name, " has no \"", kRectKeys[i],
                                    "\" that is a whole number from 0 to 65535"});
                }
            }
            if (!fault && (*rect_[2] == 0 || *rect_[3] == 0)) {
                fault = joined({"the frame ", name, " is empty (its w and h must be 1 or more)"});
            }
            if (!fault && durationSeen_ && !duration_) {
                fault = joined({"the frame ", name,
                                " has a \"duration\" that is not a whole number of milliseconds "
                                "from 0 to 65535"});
            }
            // Its place in its cell: the frame must lie wholly in the cell.
            if (!fault && (sourceSeen_ || cellSeen_)) {
                const bool whole = source_[0] && source_[1] && cell_[0] && cell_[1];
                if (!whole || uint32_t{*source_[0]} + *rect_[2] > *cell_[0] ||
                    uint32_t{*source_[1]} + *rect_[3] > *cell_[1]) {
                    fault = joined({"the frame ", name,
                                    " does not lie in its cell (\"spriteSourceSize\" x, y and "
                                    "\"sourceSize\" w, h)"});
                }
            }
            if (!fault && rotatedBad_) {
                fault =
                    joined({"the frame ", name, " has a \"rotated\" that is not true or false"});
            }
        }
        if (fault) {
            if (!fault_) {
                fault_ = fault;
            }
        } else if (!fault_) {
            data_.frames.push_back({*rect_[0], *rect_[1], *rect_[2], *rect_[3], rotated_});
            data_.names.push_back(name);
            frameKeys_.push_back(arrayForm_ ? filename_.value_or("") : entryName_);
            // Cells and durations are kept only while every frame has them.
            const size_t k = data_.frames.size() - 1;
            if (sourceSeen_ && data_.cells.size() == k) {
                data_.cells.push_back({*source_[0], *source_[1], *cell_[0], *cell_[1]});
            }
            if (duration_ && data_.durations.size() == k) {
                data_.durations.push_back(*duration_);
            }
        }
    }

    // A tag read: kept, or the fault of it noted. Its frames are checked once every frame is
    // known.
    void tagEnd() {
        static constexpr std::array<const char*, 4> kDirections = {"forward", "reverse", "pingpong",
                                                                   "pingpong_reverse"};
        const std::string name = joined({"the tag '", terminalText(tag_.name), "'"});
        std::optional<std::string> fault;
        size_t direction = 0;
        while (direction < kDirections.size() && tagDirection_ != kDirections[direction]) {
            ++direction;
        }
        if (tag_.name.empty()) {
            fault = "a tag has no \"name\"";
        } else if (!tagFrom_ || !tagTo_ || *tagFrom_ > *tagTo_) {
            fault = joined({name,
                            " has no \"from\" and \"to\" that are frame numbers, from "
                            "first to last"});
        } else if (direction == kDirections.size()) {
            fault = joined({name,
                            " has a \"direction\" that is not forward, reverse, pingpong or "
                            "pingpong_reverse"});
        }
        if (fault) {
            if (!metaFault_) {
                metaFault_ = fault;
            }
            return;
        }
        FrameTag tag = tag_;
        tag.name = labelOf(tag_.name);
        tag.first = *tagFrom_;
        tag.last = *tagTo_;
        tag.direction = static_cast<uint8_t>(direction);
        tagNames_.push_back(tag_.name);
        data_.tags.push_back(std::move(tag));
    }

    // A slice's key read: kept, or the fault of it noted.
    void sliceKeyEnd() {
        const bool whole = keyFrame_ && bounds_[0] && bounds_[1] && bounds_[2] && bounds_[3] &&
                           (!pivotSeen_ || (pivot_[0] && pivot_[1]));
        if (!whole || (!slice_.keys.empty() && *keyFrame_ <= slice_.keys.back().frame)) {
            sliceBad_ = true;
            return;
        }
        slice_.keys.push_back({*keyFrame_, *bounds_[0], *bounds_[1], *bounds_[2], *bounds_[3],
                               pivotSeen_, pivotSeen_ ? *pivot_[0] : uint16_t{0},
                               pivotSeen_ ? *pivot_[1] : uint16_t{0}});
    }

    void sliceEnd() {
        const std::string name = joined({"the slice '", terminalText(slice_.name), "'"});
        if ((slice_.name.empty() || sliceBad_ || slice_.keys.empty()) && !metaFault_) {
            metaFault_ = slice_.name.empty()
                             ? std::string("a slice has no \"name\"")
                             : joined({name,
                                       " has no \"keys\" of a \"frame\" (each past the "
                                       "last) and whole \"bounds\" {x, y, w, h}"});
        }
        sliceBad_ = false;
        if (slice_.name.empty() || slice_.keys.empty()) {
            return;
        }
        FrameSlice slice = slice_;
        slice.name = labelOf(slice_.name);
        sliceNames_.push_back(slice_.name);
        data_.slices.push_back(std::move(slice));
    }

    static std::string labelOf(std::string name) { return labelPartOf(std::move(name)); }

    // The entry as messages name it: by its key, or by its place (and its file name).
    std::string currentName() const {
        const std::string place = joined({"#", std::to_string(entries_ - 1)});
        if (!arrayForm_) {
            return joined({"'", terminalText(entryName_), "'"});
        }
        return filename_ ? joined({place, " ('", terminalText(*filename_), "')"}) : place;
    }

    static bool isRectKey(const std::string& name) {
        return name == "x" || name == "y" || name == "w" || name == "h";
    }
    static size_t rectIndex(const std::string& name) {
        return name == "x" ? 0 : name == "y" ? 1 : name == "w" ? 2 : 3;
    }

    // Notes `name` among those met; false, stopping the parse with `fault`, where it was.
    bool once(std::set<std::string>& met, const std::string& name, std::string fault) {
        if (!met.insert(name).second) {
            stopped_ = std::move(fault);
            return false;
        }
        return true;
    }

    Level level_ = Level::Document;
    std::vector<Level> stack_;
    std::string lastKey_;
    bool framesSeen_ = false;
    bool arrayForm_ = false;
    std::set<std::string> rootKeys_, entryNames_, entryKeys_, rectKeys_;
    size_t entries_ = 0;
    std::string entryName_;
    std::optional<std::string> filename_;
    std::array<std::optional<uint16_t>, 4> rect_;
    bool frameObject_ = false;
    bool frameBad_ = false;
    bool entryNotObject_ = false;
    std::array<std::optional<uint16_t>, 2> source_;  // "spriteSourceSize": x, y
    std::array<std::optional<uint16_t>, 2> cell_;    // "sourceSize": w, h
    bool sourceSeen_ = false;
    bool cellSeen_ = false;
    std::optional<uint16_t> duration_;
    bool durationSeen_ = false;
    FrameSlice slice_;  // the slice being read, its name as the file gives it
    std::optional<uint16_t> keyFrame_;
    std::array<std::optional<uint16_t>, 4> bounds_;
    std::array<std::optional<uint16_t>, 2> pivot_;
    bool pivotSeen_ = false;
    bool sliceBad_ = false;
    std::vector<std::string> sliceNames_;
    FrameTag tag_;  // the tag being read, its name as the file gives it
    std::optional<uint16_t> tagFrom_, tagTo_;
    std::string tagDirection_;
    std::optional<std::string> metaFault_;  // the first tag or slice at fault
    std::vector<std::string> tagNames_;     // each kept tag's name as the file gives it
    // Each frame's name as an animation lists it: its key, or in the array form its
    // "filename".
    std::vector<std::string> frameKeys_;
    // The animations as the file gives them: each name and its frames' names.
    std::vector<std::pair<std::string, std::vector<std::string>>> animations_;
    std::set<std::string> animationNames_;
    bool animationBad_ = false;

    // The animations' frames found by name, or the fault: a name no frame has, or none.
    std::optional<std::string> animationFault() {
        std::map<std::string, uint16_t> numbers;
        for (size_t k = 0; k < frameKeys_.size(); ++k) {
            numbers.emplace(frameKeys_[k], static_cast<uint16_t>(k));
        }
        for (const auto& [name, frames] : animations_) {
            const std::string named = joined({"the animation '", terminalText(name), "'"});
            if (name.empty()) {
                return std::string("an animation has no name");
            }
            if (frames.empty()) {
                return joined({named, " lists no frames"});
            }
            FrameAnimation animation{labelOf(name), {}};
            for (const std::string& frame : frames) {
                const auto found = numbers.find(frame);
                if (found == numbers.end()) {
                    return joined(
                        {named, " lists '", terminalText(frame), "', which no frame is named"});
                }
                animation.frames.push_back(found->second);
            }
            data_.animations.push_back(std::move(animation));
        }
        return std::nullopt;
    }

    // Tags, slices and animations at fault, passing the last frame, or making one label: the
    // fault, naming them.
    std::optional<std::string> metaFault() const {
        if (metaFault_) {
            return metaFault_;
        }
        std::set<std::string> labels;
        for (size_t i = 0; i < data_.tags.size(); ++i) {
            const FrameTag& tag = data_.tags[i];
            const std::string name = joined({"the tag '", terminalText(tagNames_[i]), "'"});
            if (tag.last >= data_.frames.size()) {
                return joined({name, " runs to frame ", std::to_string(tag.last),
                               ", past the last, ", std::to_string(data_.frames.size() - 1)});
            }
            if (!labels.insert(tag.name).second) {
                return joined({name, " makes the name ", tag.name, ", as another tag does"});
            }
        }
        for (size_t i = 0; i < data_.slices.size(); ++i) {
            const FrameSlice& slice = data_.slices[i];
            const std::string name = joined({"the slice '", terminalText(sliceNames_[i]), "'"});
            if (slice.keys.back().frame >= data_.frames.size()) {
                return joined({name, " has a key at frame ",
                               std::to_string(slice.keys.back().frame), ", past the last, ",
                               std::to_string(data_.frames.size() - 1)});
            }
            if (!labels.insert(slice.name).second) {
                return joined({name, " makes the name ", slice.name, ", as a tag or slice does"});
            }
        }
        for (size_t i = 0; i < data_.animations.size(); ++i) {
            const FrameAnimation& animation = data_.animations[i];
            if (!labels.insert(animation.name).second) {
                return joined({"the animation '", terminalText(animations_[i].first),
                               "' makes the name ", animation.name,
                               ", as a tag, slice or animation does"});
            }
        }
        return std::nullopt;
    }

    bool rotated_ = false;  // "rotated": true, as a texture packer marks a frame it turned
    bool rotatedSeen_ = false;
    bool rotatedBad_ = false;
    std::optional<std::string> fault_;    // the first entry at fault
    std::optional<std::string> stopped_;  // what stopped the parse before its end
    bool notJson_ = false;
    FrameData data_;
};

}  // namespace

std::string labelPartOf(std::string name) {
    for (char& ch : name) {
        const bool word = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                          (ch >= '0' && ch <= '9') || ch == '_';
        ch = word ? ch : '_';
    }
    return name;
}

Outcome<FrameData> readFrameData(std::span<const uint8_t> bytes) {
    if (bytes.size() > kLargest) {
        return Failure{joined({"it holds more than the 8 MiB that frame data of 65,535 frames "
                               "takes (",
                               std::to_string(bytes.size()), " bytes)"}),
                       {}};
    }
    for (size_t at = 0; at < bytes.size(); ++at) {
        if (bytes[at] == 0) {
            return Failure{joined({"it holds a NUL byte at offset ", std::to_string(at)}), {}};
        }
    }
    FrameDataReader reader;
    try {
        Json::sax_parse(bytes.begin(), bytes.end(), &reader);
    } catch (const std::bad_alloc&) {
        return fixedFailure(FixedText::NoMemory);
    }
    if (std::optional<Outcome<FrameData>> result = reader.result()) {
        if (*result) {
            FrameData& data = **result;
            if (data.cells.size() != data.frames.size()) {
                data.cells.clear();
            }
            if (data.durations.size() != data.frames.size()) {
                data.durations.clear();
            }
        }
        return std::move(*result);
    }
    return Failure{"it is not JSON", {}};
}

}  // namespace morvidex
