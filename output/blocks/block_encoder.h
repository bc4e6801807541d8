// The block encoders: each turns a block's numbered lines into the sections of its data in
// one form (rows of numbers, runs a drawing loop walks, code that stores the pixels), and says
// how many bytes that data takes in the raw bytes, which the frame table's offsets count.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "output/blocks/line_plan.h"
#include "output/include_sections.h"
#include "palette/numbering.h"

namespace morvidex {

// The instructions compiled code may use.
enum class Cpu { I8086, I386 };

// The form a block's pixels take: rows of numbers, runs a drawing loop walks
// (sprite_runs.h), or code that stores them (compiled_sprite.h).
enum class SpriteForm { Rows, Runs, Compiled };

// A block's data as sections, and the bytes it takes as raw bytes (0 for code, which has none).
struct EncodedBlock {
    std::vector<IncludeSection> sections;
    uint64_t bytes = 0;
    uint64_t codeBytes = 0;      // what its code assembles to (compiled code)
    uint64_t unpackedBytes = 0;  // what packed data unpacks to (0 where it is not packed)
};

// What the sections an encoder returns refer to, kept for as long as they are written.
struct EncoderStore {
    std::deque<std::vector<std::vector<uint8_t>>> runs;
    std::deque<std::string> texts;
};

// The block to encode: its plan (rows, or Mode X planes), how its pixels are numbered, and the
// label its code is named by.
struct BlockToEncode {
    const LinePlan& plan;
    const Numbering& numbering;
    std::string_view label;
};

EncodedBlock encodeRows(const BlockToEncode& block);
EncodedBlock encodeRuns(const BlockToEncode& block, EncoderStore& store);
// `planar`: the plan is Mode X planes, drawn by one procedure for each x mod 4.
EncodedBlock encodeCompiled(const BlockToEncode& block, EncoderStore& store, bool planar, Cpu cpu);

// The encoder of the form.
EncodedBlock encodeBlock(SpriteForm form, const BlockToEncode& block, EncoderStore& store,
                         bool planar, Cpu cpu);

}  // namespace morvidex
