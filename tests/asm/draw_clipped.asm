; The tests' clipping program, a DOS .COM: the patterned screen of screens.mac (mode 13h, or
; with MODEX 320x240 Mode X and clip_bottom 240), the rectangle set from CLIP (left, top,
; right, bottom) where given, then the runs sprite LABEL (from INCLUDE) drawn at each place of
; PLACES (pairs x, y, signed) by draw-runs-clip.asm; then the screen written to DUMP.BIN.

%include "screens.mac"

        org 100h
        patterned_screen
%ifdef MODEX
        mov word [clip_bottom], 240
%endif
%ifdef CLIP
        copy_words rectangle, clip_left, 4
%endif
        mov bp, places
.place: mov ax, [bp]
        cmp ax, 8000h
        je .dump
        mov bx, [bp + 2]
        mov si, LABEL
%ifdef MODEX
        call draw_runs_clip_modex
%else
        call draw_runs_clip
%endif
        add bp, 4
        jmp .place
.dump:  write_screen_and_exit

%include "draw-runs-clip.asm"

%ifdef CLIP
rectangle dw CLIP
%endif
places  dw PLACES, 8000h
%include INCLUDE
