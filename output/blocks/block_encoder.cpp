// The encoders of the three forms.
#include "output/blocks/block_encoder.h"

#include "common/joined.h"
#include "output/blocks/compiled_sprite.h"
#include "output/blocks/numbered_block.h"
#include "output/blocks/sprite_runs.h"

namespace morvidex {

EncodedBlock encodeRows(const BlockToEncode& block) {
    // Rows are numbered a line at a time as they are formatted: no block of numbers is made.
    const uint64_t bytes = block.plan.pixelCount();
    return {{PixelLines{&block.plan, &block.numbering}, BlockEnd{bytes}}, bytes};
}

EncodedBlock encodeRuns(const BlockToEncode& block, EncoderStore& store) {
    const NumberedBlock numbers(block.plan, block.numbering);
    std::vector<std::vector<uint8_t>>& lines = store.runs.emplace_back();
    uint64_t bytes = 0;
    for (size_t i = 0; i < numbers.size(); ++i) {
        appendRuns(numbers.line(i), block.numbering.transparentNumber, lines.emplace_back());
        bytes += lines.back().size();
    }
    return {{EncodedLines{&lines}, BlockEnd{bytes}}, bytes};
}

EncodedBlock encodeCompiled(const BlockToEncode& block, EncoderStore& store, bool planar, Cpu cpu) {
    const NumberedBlock numbers(block.plan, block.numbering);
    const std::string draw = joined({block.label, "_draw"});
    const bool cpu386 = cpu == Cpu::I386;
    const std::string& code =
        store.texts.emplace_back(planar ? compiledPlanarSprite(draw, numbers, cpu386)
                                        : compiledSprite(draw, numbers, cpu386));
    return {{CodeLines{code}}, 0, codeBytes(code)};
}

EncodedBlock encodeBlock(SpriteForm form, const BlockToEncode& block, EncoderStore& store,
                         bool planar, Cpu cpu) {
    switch (form) {
        case SpriteForm::Rows:
            break;
        case SpriteForm::Runs:
            return encodeRuns(block, store);
        case SpriteForm::Compiled:
            return encodeCompiled(block, store, planar, cpu);
    }
    return encodeRows(block);
}

}  // namespace morvidex
