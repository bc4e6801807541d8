// Compiled code for the 8086 and 8088 on mode 13h's 320-byte rows: DI walks the sprite. A span
// of visible pixels is stored either where DI stands, by string stores (stosw, stosb, and
// rep stosw for long runs of one word), or relative to DI without moving it
// (`mov [di+d], ...`); a search over the spans picks, span by span, the way that costs the
// fewest clocks on the 8086 and bus clocks on the 8088 by their instruction tables. DS is set
// to the screen where that saves the ES prefix on enough stores, and the values stored most
// often are held in BX, CX and DX (as words or as bytes). Words are aligned for a sprite drawn
// at an even x.
#pragma once

#include <string>

#include "output/blocks/numbered_block.h"

namespace morvidex {

// The procedure's lines after its label, up to and including its ret, each ending in "\n": it
// stores the block's visible pixels (not its transparent number) relative to ES:DI and leaves
// DI, SI, BP, DS and the direction flag as they were; AX to DX are not.
std::string walkedStores(const NumberedBlock& rows);

}  // namespace morvidex
