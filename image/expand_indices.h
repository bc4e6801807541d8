// An indexed picture held as its indices made into one of colours, as every reader but the
// numbering takes it.
#pragma once

#include "image/picture.h"

namespace morvidex {

// Writes each pixel's colour from its index (transparent ones black) and leaves the picture
// holding colours; a picture of colours is left as it is. False where the memory cannot be
// had; the picture is then unchanged.
bool expandIndices(Picture& picture);

}  // namespace morvidex
