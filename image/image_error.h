// Why an input image was refused.
#pragma once

namespace morvidex {

enum class ImageError {
    None,
    Unsupported,  // not a TGA kind this tool reads, or a colour index outside the map
    Truncated,    // the file ends before the data its header announces
    OutOfMemory,  // no memory for the decoded pixels, or a picture too large to hold
    InvalidPng,   // a PNG file that is damaged
};

}  // namespace morvidex
