// The size the converter counts for its compiled code is what the assemblers make of it: each
// sprite's procedure, 8086 and 386, mode 13h and Mode X, assembled by nasm, yasm and fasm to
// exactly the bytes codeBytes says.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/analysed_image.h"
#include "output/blocks/compiled_sprite.h"
#include "output/blocks/line_plan.h"
#include "output/blocks/numbered_block.h"
#include "tests/test_support.h"

namespace morvidex::test {
namespace {

TEST(CompiledSize, TheCountedBytesAreTheAssembledOnes) {
    struct Case {
        std::string name;
        uint16_t width, height;
        std::vector<uint32_t> rgb;
    };
    std::vector<uint32_t> noise(100 * 30);
    uint32_t state = 7;
    for (uint32_t& pixel : noise) {
        state = state * 1103515245u + 12345u;
        pixel = (state >> 16) % 5 == 0 ? 0 : 0x010203u * ((state >> 20) % 40 + 1);
    }
    std::vector<uint32_t> spans(64 * 4, 0x00FF00);  // fills of one value, odd and even
    spans[9] = 0;
    spans[64 + 40] = 0;
    // Scattered pixels of 16 colours: stores relative to DI before and behind it, from
    // byte registers; and pixels far apart in a tall picture, past a signed word.
    std::vector<uint32_t> scattered(32 * 32), tall(2 * 150, 0);
    for (uint32_t& pixel : scattered) {
        state = state * 1103515245u + 12345u;
        pixel = (state >> 16) % 2 == 0 ? 0 : 0x100000u * ((state >> 20) % 16 + 1);
    }
    for (size_t y = 0; y < 150; y += 37) {
        tall[2 * y + y % 2] = 0x0000FFu * static_cast<uint32_t>(y % 3 + 1);
    }
    const std::vector<Case> cases = {
        {"noise, offsets past a byte", 100, 30, noise},
        {"scattered", 32, 32, scattered},
        {"far apart", 2, 150, tall},
        {"spans", 64, 4, spans},
        {"one pixel", 1, 1, {0xFF0000}},
    };
    for (const Case& c : cases) {
        AnalysedImage analysed;
        const std::string tga = tga24(c.width, c.height, 0x20, c.rgb);
        ASSERT_EQ(analysed.analyse(asBytes(tga)), ImageError::None) << c.name;
        const Numbering numbering{OwnColours{analysed.table()}};
        const Picture& picture = analysed.picture();
        const LinePlan rows = LinePlan::rowsOf(picture);
        const LinePlan planes = LinePlan::planesOf(picture, {0, 0, c.width, c.height}, 0);
        for (const bool planar : {false, true}) {
            const NumberedBlock block(planar ? planes : rows, numbering);
            for (const bool cpu386 : {false, true}) {
                std::string code = planar ? compiledPlanarSprite("s_draw", block, cpu386)
                                          : compiledSprite("s_draw", block, cpu386);
                const uint64_t counted = codeBytes(code);
                const std::string context =
                    c.name + (planar ? " planar" : "") + (cpu386 ? " 386" : " 8086");
                for (const Assembler& assembler : assemblers()) {
                    ScratchDir dir;
                    writeFile(dir / "code.inc", code);
                    std::string failure;
                    const std::string wrap =
                        std::string(assembler.name) == "fasm" ? "" : "cpu 386\n";
                    const auto bytes = assembleWith(
                        assembler, dir.path(), wrap + includeLine(assembler, "code.inc"), failure);
                    ASSERT_TRUE(bytes) << context << ": " << failure;
                    EXPECT_EQ(bytes->size(), counted) << context << " in " << assembler.name;
                }
            }
        }
    }
}

}  // namespace
}  // namespace morvidex::test
