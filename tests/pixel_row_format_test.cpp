// A line's text fits the room maxLineBytes leaves for it, whatever the width and however many
// digits its values take: the row pipeline and the serial writer format rows into exactly
// that room, one after the other.
#include "output/blocks/pixel_row_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvidex::test {
namespace {

TEST(PixelRowFormat, RowsFitTheRoomTheyAreGiven) {
    const RowFormatter rows(kAssemblerRows);
    std::vector<uint16_t> widths;
    for (uint16_t width = 1; width <= 700; ++width) {
        widths.push_back(width);
    }
    widths.push_back(4096);
    widths.push_back(65535);
    for (const int value : {0, 9, 10, 99, 100, 255}) {
        for (const uint16_t width : widths) {
            // Every value of the row takes the same digits.
            const std::vector<uint8_t> numbers(width, static_cast<uint8_t>(value));
            const size_t room = rows.maxLineBytes(width);
            std::vector<char> bytes(room);
            const char* end = rows.format(numbers, bytes.data());
            // The last value is stored 8 bytes wide: the room must hold that too.
            EXPECT_LE(static_cast<size_t>(end - bytes.data()) + 8, room)
                << "width " << width << ", values " << value;
            EXPECT_EQ(std::string(end - 2, end), "\r\n");
        }
    }
}

}  // namespace
}  // namespace morvidex::test
