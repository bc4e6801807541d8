// The writing primitives: each one's bytes, and the buffering in front of the sink.
#include "output/include_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "output/memory_sink.h"

namespace morvidex {
namespace {

// Each case runs against a sink and writer of its own, so `bytes` is the whole output of `write`
// and not just a part to search for.
struct PrimitiveCase {
    const char* name;
    std::function<void(IncludeWriter&)> write;
    std::string bytes;
};

TEST(IncludeWriter, PrimitivesWriteTheirBytes) {
    // The hex digit case passes 0x1b and expects "b": only the low four bits count. The two hex
    // byte cases pin two lower-case digits with the leading zero kept, so 10 gives "0a".
    const std::vector<PrimitiveCase> cases = {
        {"text", [](IncludeWriter& w) { w.writeText(" ; x,y size of icon\r\n"); },
         " ; x,y size of icon\r\n"},
        {"char", [](IncludeWriter& w) { w.writeChar('h'); }, "h"},
        {"comma", [](IncludeWriter& w) { w.writeComma(); }, ","},
        {"data prefix", [](IncludeWriter& w) { w.writeDataPrefix(); }, " db "},
        {"line end", [](IncludeWriter& w) { w.writeLineEnd(); }, "\r\n"},
        {"hex digit", [](IncludeWriter& w) { w.writeHexDigit(0x1b); }, "b"},
        {"hex byte 63", [](IncludeWriter& w) { w.writeHexByte(63); }, "3f"},
        {"hex byte 10", [](IncludeWriter& w) { w.writeHexByte(10); }, "0a"},
        {"decimal 0", [](IncludeWriter& w) { w.writeDecimal(0); }, "0"},
        {"decimal 7", [](IncludeWriter& w) { w.writeDecimal(7); }, "7"},
        {"decimal 10", [](IncludeWriter& w) { w.writeDecimal(10); }, "10"},
        {"decimal 100", [](IncludeWriter& w) { w.writeDecimal(100); }, "100"},
        {"decimal 1000", [](IncludeWriter& w) { w.writeDecimal(1000); }, "1000"},
        {"decimal 65535", [](IncludeWriter& w) { w.writeDecimal(65535); }, "65535"},
        {"colour channel",
         [](IncludeWriter& w) {
             w.writeChar('0');
             w.writeHexByte(15);
             w.writeChar('h');
         },
         "00fh"},
        {"prefix after line end",
         [](IncludeWriter& w) {
             w.writeLineEnd();
             w.writeDataPrefix();
         },
         "\r\n db "},
    };
    for (const PrimitiveCase& c : cases) {
        MemorySink sink;
        IncludeWriter writer(sink);
        c.write(writer);
        // The writer holds bytes in its buffer, so the sink's text is complete only after the
        // flush.
        EXPECT_TRUE(writer.flush()) << c.name;
        EXPECT_EQ(sink.text, c.bytes) << c.name;
    }
}

// A sink that takes a fixed number of writes and then fails.
class FailingSink : public ByteSink {
  public:
    explicit FailingSink(int goodWrites) : goodWrites_(goodWrites) {}
    bool write(std::span<const char> bytes) override {
        // The count is tested before it drops: starting from 2, the calls see 2, 1 and 0, so the
        // third is the first to fail. A refused write leaves `text` as it was.
        if (goodWrites_-- <= 0) {
            return false;
        }
        text.append(bytes.data(), bytes.size());
        return true;
    }
    std::string text;

  private:
    int goodWrites_;
};

// With room for 4 bytes, "abcdef" sends "abcd" and holds "ef"; "ghijkl" completes "efgh", sends it
// and leaves "ijkl". That buffer is full but not yet sent, so ok() still holds until flush() makes
// the third write.
TEST(IncludeWriter, BuffersInOrderAndReportsAFailedWrite) {
    FailingSink sink(2);
    IncludeWriter writer(sink, 4);  // a tiny buffer, so every few bytes go to the sink
    writer.writeText("abcdef");
    EXPECT_EQ(sink.text, "abcd");
    writer.writeText("ghijkl");
    EXPECT_EQ(sink.text, "abcdefgh");
    EXPECT_TRUE(writer.ok());
    EXPECT_FALSE(writer.flush());  // the third write fails
    EXPECT_FALSE(writer.ok());
    writer.writeText("mnopqrstu");  // dropped: nothing after a failure reaches the sink
    // The failure sticks: a later flush reports it again.
    EXPECT_FALSE(writer.flush());
    EXPECT_EQ(sink.text, "abcdefgh");
}

}  // namespace
}  // namespace morvidex
