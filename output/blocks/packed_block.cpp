// Packing a block's bytes.
#include "output/blocks/packed_block.h"

#include <algorithm>

#include "output/blocks/numbered_block.h"
#include "output/blocks/sprite_runs.h"

namespace morvidex {

namespace {

constexpr size_t kValuesALine = 16;  // the packed bytes written a line at a time

}  // namespace

EncodedBlock encodePacked(SpriteForm form, const BlockToEncode& block, EncoderStore& store,
                          PackFormat format) {
    const NumberedBlock numbers(block.plan, block.numbering);
    std::vector<uint8_t> unpacked;
    if (form == SpriteForm::Runs) {
        for (size_t i = 0; i < numbers.size(); ++i) {
            appendRuns(numbers.line(i), block.numbering.transparentNumber, unpacked);
        }
    } else {
        unpacked.assign(numbers.numbers().begin(), numbers.numbers().end());
    }
    EncodedBlock encoded;
    encoded.unpackedBytes = unpacked.size();
    if (unpacked.size() > kMostUnpackedBytes) {
        return encoded;  // refused by the caller, by its size
    }
    const std::vector<uint8_t> packed = packBytes(format, unpacked);
    std::vector<std::vector<uint8_t>>& lines = store.runs.emplace_back();
    for (size_t at = 0; at < packed.size(); at += kValuesALine) {
        const size_t end = std::min(packed.size(), at + kValuesALine);
        lines.emplace_back(packed.begin() + static_cast<ptrdiff_t>(at),
                           packed.begin() + static_cast<ptrdiff_t>(end));
    }
    encoded.sections = {EncodedLines{&lines}, BlockEnd{packed.size()}};
    encoded.bytes = packed.size();
    return encoded;
}

}  // namespace morvidex
