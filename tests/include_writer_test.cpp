// The writing primitives: each one's bytes and its effect on the column count.
#include "output/include_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "output/memory_sink.h"

namespace morvidex {
namespace {

struct PrimitiveCase {
    const char* name;
    std::function<void(IncludeWriter&)> write;
    std::string bytes;
    uint16_t columnAfter;  // starting from a column count of 10
};

TEST(IncludeWriter, PrimitivesWriteTheirBytesAndCountColumns) {
    const std::vector<PrimitiveCase> cases = {
        {"text", [](IncludeWriter& w) { w.writeText(" ; x,y size of icon\r\n"); },
         " ; x,y size of icon\r\n", 10},
        {"char", [](IncludeWriter& w) { w.writeChar('h'); }, "h", 10},
        {"comma", [](IncludeWriter& w) { w.writeComma(); }, ",", 11},
        {"data prefix", [](IncludeWriter& w) { w.writeDataPrefix(); }, " db ", 14},
        {"line end", [](IncludeWriter& w) { w.writeLineEnd(); }, "\r\n", 0},
        {"hex digit", [](IncludeWriter& w) { w.writeHexDigit(0x1b); }, "b", 11},
        {"hex byte 63", [](IncludeWriter& w) { w.writeHexByte(63); }, "3f", 12},
        {"hex byte 10", [](IncludeWriter& w) { w.writeHexByte(10); }, "0a", 12},
        {"decimal 0", [](IncludeWriter& w) { w.writeDecimal(0); }, "0", 11},
        {"decimal 7", [](IncludeWriter& w) { w.writeDecimal(7); }, "7", 11},
        {"decimal 10", [](IncludeWriter& w) { w.writeDecimal(10); }, "10", 12},
        {"decimal 100", [](IncludeWriter& w) { w.writeDecimal(100); }, "100", 13},
        {"decimal 1000", [](IncludeWriter& w) { w.writeDecimal(1000); }, "1000", 14},
        {"decimal 65535", [](IncludeWriter& w) { w.writeDecimal(65535); }, "65535", 15},
        {"reset", [](IncludeWriter& w) { w.resetColumn(); }, "", 0},
        {"colour channel",
         [](IncludeWriter& w) {
             w.writeChar('0');
             w.writeHexByte(15);
             w.writeChar('h');
         },
         "00fh", 12},
        {"prefix after line end",
         [](IncludeWriter& w) {
             w.writeLineEnd();
             w.writeDataPrefix();
         },
         "\r\n db ", 4},
    };
    for (const PrimitiveCase& c : cases) {
        MemorySink sink;
        IncludeWriter writer(sink);
        writer.setColumnCount(10);
        c.write(writer);
        EXPECT_TRUE(writer.flush()) << c.name;
        EXPECT_EQ(sink.text, c.bytes) << c.name;
        EXPECT_EQ(writer.columnCount(), c.columnAfter) << c.name;
    }
}

// A sink that takes a fixed number of writes and then fails.
class FailingSink : public ByteSink {
  public:
    explicit FailingSink(int goodWrites) : goodWrites_(goodWrites) {}
    bool write(std::span<const char> bytes) override {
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
    EXPECT_FALSE(writer.flush());
    EXPECT_EQ(sink.text, "abcdefgh");
}

}  // namespace
}  // namespace morvidex
