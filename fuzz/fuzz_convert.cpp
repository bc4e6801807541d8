// libFuzzer target: arbitrary bytes through the converter's own in-memory path (analyse:
// check, decode, collect; then write the include text into memory) at index offsets 0, 1 and
// 255. Beyond surviving, it checks that a refused input keeps no pixels, and
// that an accepted one gives a well-formed file holding exactly width x height pixel values
// within a fixed bound of bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "image/analysed_image.h"
#include "output/memory_sink.h"
#include "output/write_include_file.h"
#include "palette/palette_file.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& text) {
    std::fprintf(stderr, "fuzz check failed: %s\n%.400s\n", what, text.c_str());
    std::abort();
}

// Reads one line ending in CR LF from `at`; false at the end of the text or without CR LF.
bool nextLine(std::string_view text, size_t& at, std::string_view& line) {
    const size_t end = text.find("\r\n", at);
    if (end == std::string_view::npos) {
        return false;
    }
    line = text.substr(at, end - at);
    at = end + 2;
    return true;
}

// Counts the values of a data line " db v,v,...": digits separated by single commas.
bool countValues(std::string_view line, uint64_t& values) {
    if (!line.starts_with(" db ")) {
        return false;
    }
    line.remove_prefix(4);
    bool digit = false;
    for (char ch : line) {
        if (ch >= '0' && ch <= '9') {
            digit = true;
        } else if (ch == ',' && digit) {
            ++values;
            digit = false;
        } else {
            return false;
        }
    }
    if (!digit) {
        return false;
    }
    ++values;
    return true;
}

// An independent reading of the include file's structure.
void checkInclude(const std::string& text, const morvidex::Picture& image, uint16_t count) {
    std::string_view line;
    size_t at = 0;
    const std::string header = "; number of colours detected: " + std::to_string(count);
    if (!nextLine(text, at, line) || line != header) {
        fail("header line", text);
    }
    if (!nextLine(text, at, line) || !line.empty()) {
        fail("empty line after the header", text);
    }
    const bool blackEntry = count == 0 || count == 255;
    if (!nextLine(text, at, line) || !line.starts_with("fuzzpalette db ")) {
        fail("palette label", text);
    }
    for (uint32_t i = blackEntry ? 0 : 1; i < count; ++i) {
        if (!nextLine(text, at, line) || !line.starts_with(" db 0")) {
            fail("colour line", text);
        }
    }
    if (!nextLine(text, at, line) || !line.empty()) {
        fail("empty line after the palette", text);
    }
    const std::string size = "fuzz dw " + std::to_string(image.width) + "," +
                             std::to_string(image.height) + " ; x,y size of icon";
    if (!nextLine(text, at, line) || line != size) {
        fail("size line", text);
    }
    uint64_t values = 0;
    while (at < text.size()) {
        if (!nextLine(text, at, line) || !countValues(line, values) || line.size() > 245) {
            fail("data line", text);
        }
    }
    if (values != image.pixelCount()) {
        fail("pixel value count", text);
    }
    const uint64_t bound = 200 + 40 * 1001 + 6 * image.pixelCount() + 8 * uint64_t{image.height};
    if (text.size() > bound) {
        fail("output size", text);
    }
}

}  // namespace

// The same bytes as a palette file under each name whose extension changes how it is read:
// a fault, or 1 to 256 entries of 6-bit values.
void checkPaletteReading(std::span<const uint8_t> bytes) {
    using namespace morvidex;
    for (const char* name : {"fuzz.pal", "fuzz.act", "fuzz.tga", "fuzz.inc", "fuzz.gpl"}) {
        const PaletteRead read = readPaletteFile(bytes, name);
        if (!read) {
            if (read.failure().message.empty()) {
                fail("palette fault without a text", name);
            }
            continue;
        }
        const size_t count = read->entries.size();
        if (count == 0 || count > kDacEntries) {
            fail("palette entry count", std::to_string(count));
        }
        for (const Rgb6& entry : read->entries) {
            if (entry.red > 63 || entry.green > 63 || entry.blue > 63) {
                fail("palette value above 63", name);
            }
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace morvidex;
    checkPaletteReading({data, size});
    AnalysedImage analysed;
    if (analysed.analyse({data, size}) != ImageError::None) {
        if (analysed.picture().pixelCount() != 0 || !analysed.picture().pixels.empty() ||
            analysed.table().count() != 0) {
            fail("a refused image keeps pixels or colours", "");
        }
        return 0;
    }
    const uint16_t count = analysed.table().count();
    for (uint8_t offset : {uint8_t{0}, uint8_t{1}, uint8_t{255}}) {
        MemorySink sink;
        if (!writeIncludeFile(sink, analysed, {.indexOffset = offset, .label = "fuzz"}).written) {
            fail("memory sink refused bytes", sink.text);
        }
        checkInclude(sink.text, analysed.picture(), count);
    }
    return 0;
}
