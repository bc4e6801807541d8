; load.asm as the tests run it: the screen written to DUMP.BIN once the picture is shown.
%include "dump.mac"
%define WHEN_SHOWN dump_screen
%include "load.asm"
