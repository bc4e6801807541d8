; examples/game/game.asm as the tests run it: the screen written to DUMP.BIN once the walker
; has walked.
%include "dump.mac"
%define WHEN_SHOWN dump_screen
%include "game.asm"
