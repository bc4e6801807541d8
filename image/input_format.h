// The formats a picture is read in, as one table: each row a name, a sniff of its signature, a
// bound on the bytes a stream of it can need, a reader of its pixels and a reader of the
// palette it holds. Analysis, stream bounds and palette files all choose their row here, so a
// new format is a row and its readers.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "image/colour_key.h"
#include "image/image_error.h"
#include "image/picture.h"

namespace morvidex {

// How a picture's pixels are read.
struct PictureReading {
    unsigned threads = 0;  // 0 chooses from the picture's size
    uint8_t alphaThreshold = kDefaultAlphaThreshold;
    bool keepIndices = false;  // an indexed picture's own numbers kept beside its colours
    bool indicesOnly = false;  // an indexed PNG may be held as its indices alone
};

struct InputFormat {
    std::string_view name;
    // Whether the bytes start as this format's files do; none for a format without a
    // signature, which takes what no other row claims.
    bool (*sniff)(std::span<const uint8_t> head);
    // The name's ending by which a palette file is known to be of this format, where its bytes
    // cannot tell; empty where the bytes alone decide.
    std::string_view paletteExtension;
    // The most bytes a file starting with `head` can need (imageFileBound's rule).
    uint64_t (*bound)(std::span<const uint8_t> head);
    ImageError (*read)(std::span<const uint8_t> file, Picture& picture,
                       const PictureReading& reading);
    // The palette the file holds, its entries' colours in order and the number of the first;
    // Truncated where the file is cut inside it, another error where it holds none.
    ImageError (*readPalette)(std::span<const uint8_t> file, std::vector<ColourKey>& entries,
                              uint16_t& firstIndex);
    // What a palette file of this format that holds no palette is told, and one cut short.
    std::string_view noPalette;
    std::string_view cutPalette;
};

std::span<const InputFormat> inputFormats();

// The row of the file that starts with `head`: the first whose signature it has, else the row
// without a signature.
const InputFormat& inputFormatOf(std::span<const uint8_t> head);

// The row whose signature the bytes have; none where no signature matches.
const InputFormat* sniffedInputFormat(std::span<const uint8_t> head);

}  // namespace morvidex
