; The tests' sheet program, a DOS .COM: the patterned screen of screens.mac (mode 13h, or
; 320x240 Mode X with MODEX), then frame k of the sheet LABEL (from INCLUDE) drawn with its
; top-left at place k of PLACES (pairs x, y) plus, with OFFSETS, its place in its cell from
; LABEL_offsets: from its rows (ROWS, a test a pixel), its runs (RUNS: draw-runs.asm or
; draw-runs-modex.asm) or its compiled code (COMPILED: LABEL_draw's procedure k, in Mode X
; its procedure for x mod 4); with MIRROR, the frames of LABEL_mirror likewise, MIRROR rows
; lower; then the screen written to DUMP.BIN.

%include "screens.mac"

; Frame k of the sheet %1 at place k, %2 rows lower.
%macro draw_sheet 2
        mov word [next_frame], 0
%%frame: mov si, [next_frame]
        shl si, 1
        mov ax, [places + si]
        cmp ax, 0FFFFh
        je %%done
        mov bx, [places + si + 2]
        add bx, %2
%ifdef OFFSETS
        add ax, [%1 %+ _offsets + si]
        add bx, [%1 %+ _offsets + si + 2]
%endif
        mov si, [next_frame]
%ifdef MODEX
        mov cx, ax
        and cx, 3
        shr ax, 2
        push cx
        mov cx, 80
        xchg ax, bx
        mul cx
        add ax, bx
        mov di, ax
        pop cx
%ifdef RUNS
        mov si, [%1 + si]
        call draw_runs_modex
%else
        mov bx, [%1 %+ _draw + si]
        add bx, cx
        add bx, cx
        call [bx]
%endif
%else
        xchg ax, bx
        mov cx, 320
        mul cx
        add ax, bx
        mov di, ax
%ifdef COMPILED
        call [%1 %+ _draw + si]
%else
        mov si, [%1 + si]
%ifdef RUNS
        call draw_runs
%else
        call draw_rows
%endif
%endif
%endif
        add word [next_frame], 2
        jmp %%frame
%%done:
%endmacro


        org 100h
        patterned_screen
        draw_sheet LABEL, 0
%ifdef MIRROR
        draw_sheet LABEL %+ _mirror, MIRROR
%endif
.dump:  write_screen_and_exit

%include "draw-rows.asm"
%include "draw-runs.asm"
%include "draw-runs-modex.asm"

next_frame dw 0                 ; 2 k, k the frame drawn next
places  dw PLACES, 0FFFFh, 0FFFFh
%include INCLUDE
