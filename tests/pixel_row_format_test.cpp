// A line's text fits the room maxLineBytes leaves for it, whatever the width and however many
// digits its values take: the row pipeline and the serial writer format rows into exactly
// that room, one after the other.
#include "output/pixel_row_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/colour_table.h"
#include "image/tga_reader.h"
#include "tests/test_support.h"

namespace morvidex::test {
namespace {

TEST(PixelRowFormat, RowsFitTheRoomTheirLargestValueLeaves) {
    const RowFormatter rows(kAssemblerRows);
    std::vector<uint16_t> widths;
    for (uint16_t width = 1; width <= 700; ++width) {
        widths.push_back(width);
    }
    widths.push_back(4096);
    widths.push_back(65535);
    for (const uint16_t largest :
         {uint16_t{0}, uint16_t{9}, uint16_t{10}, uint16_t{99}, uint16_t{100}, uint16_t{255},
          uint16_t{999}, uint16_t{1000}, kLargestValue}) {
        for (const uint16_t width : widths) {
            // One colour, numbered `largest`: every value of the row takes the most digits.
            const std::string file = tga24(width, 1, 0, std::vector<uint32_t>(width, 0x102030));
            Picture image;
            ASSERT_EQ(readTga(asBytes(file), image, 1), ImageError::None);
            ColourTable table;
            table.collectColours(image, 1);
            const PixelNumbering numbering{.table = &table, .offset = largest, .largest = largest};
            PixelValueLookup lookup(numbering);
            PixelBlockStats stats;
            const size_t room = rows.maxLineBytes(width, largest);
            std::vector<char> bytes(room);
            const char* end =
                rows.format(LinePlan::rowsOf(image).line(0), lookup, bytes.data(), stats);
            // The last value is stored 8 bytes wide: the room must hold that too.
            EXPECT_LE(static_cast<size_t>(end - bytes.data()) + 8, room)
                << "width " << width << ", values " << largest;
            EXPECT_EQ(std::string(end - 2, end), "\r\n");
        }
    }
}

}  // namespace
}  // namespace morvidex::test
