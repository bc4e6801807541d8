// Why an input image was refused.
#pragma once

namespace morvidex {

enum class ImageError {
    None,
    Unsupported,  // not a TGA kind this tool reads, or a colour index outside the map
    Truncated,    // the file ends before the data its header announces
    OutOfMemory,  // no memory for the decoded pixels, or a picture too large to hold
    InvalidPng,   // a PNG file that is damaged
    InvalidBmp,   // a BMP file that is damaged (a run past its row, a colour past its table)
    UnreadBmp,    // a BMP of a kind not read (a depth, compression or header size)
    BmpWithJpeg,  // a BMP holding a JPEG picture
    BmpWithPng,   // a BMP holding a PNG picture
    InvalidPcx,   // a PCX file that is damaged (its window, its lines, its palette)
    UnreadPcx,    // a PCX of a kind not read (a depth and count of planes)
    InvalidLbm,   // an IFF picture that is damaged (its chunks, BMHD, CMAP or BODY)
    UnreadLbm,    // an IFF file of a kind not read (not ILBM or PBM, its planes, compression)
    LbmHam,       // a hold-and-modify picture
    InvalidGif,   // a GIF file that is damaged (its codes, a colour past its table)
    UnreadGif,    // a GIF of more frames than one picture's 65535 rows hold
};

}  // namespace morvidex
