; preview.asm - scripts/preview's DOS program for the forms examples/view.asm does not show:
; a sheet's frames, runs (--sprite=runs), compiled code (--sprite=compiled), and any of them
; planar (--planar, in Mode X). For NASM (-f bin).
;
; LABEL is the include's label, INCLUDE its file (made with --equates); PLACES names a file
; that scripts/preview writes, `places dw FRAME, X, Y, ...` ending in 0FFFFh (FRAME is 0 for
; a picture without frames), each frame placed wholly on the screen, X a multiple of 4 in
; Mode X. FRAMES is defined for a sheet; RUNS or COMPILED picks the form (else rows); PLANAR
; Mode X. The program sets the mode, clears the screen, loads the palette block into the
; DAC from LABEL_first on and draws each frame at its place with the routine of its form
; (examples/draw-rows.asm, draw-runs.asm, draw-runs-modex.asm, or the frame's own code);
; then WHEN_SHOWN, which scripts/preview defines to write the screen to DUMP.BIN, or else a
; wait for a key; then text mode.

%xdefine PALETTE LABEL %+ palette
%xdefine FIRST   LABEL %+ _first
%xdefine COLOURS LABEL %+ _colours
%xdefine DRAW    LABEL %+ _draw

%ifdef PLANAR
ROW_BYTES   equ 80
PLANE_BYTES equ ROW_BYTES * 240
%endif

        org 100h

start:  mov ax, 0013h
        int 10h
%ifdef PLANAR
        mov dx, 3C4h            ; unchained: chain 4 and odd/even off
        mov ax, 0604h
        out dx, ax
        mov dx, 3C2h            ; 480-line timing, halved to 240 rows
        mov al, 0E3h
        out dx, al
        mov dx, 3D4h
        mov si, crtc
        mov cx, CRTC_COUNT
.crtc:  lodsw
        out dx, ax
        loop .crtc
        mov dx, 3C4h            ; every plane cleared
        mov ax, 0F02h
        out dx, ax
        mov ax, 0A000h
        mov es, ax
        xor di, di
        xor ax, ax
        mov cx, PLANE_BYTES / 2
        cld
        rep stosw
%endif
        mov dx, 3C8h
        mov al, FIRST
        out dx, al
        inc dx
        mov si, PALETTE
        mov cx, COLOURS * 3
.dac:   lodsb
        out dx, al
        loop .dac

        mov ax, 0A000h
        mov es, ax
        cld
        mov bp, places
.place: mov bx, [bp]            ; the frame
        cmp bx, 0FFFFh
        je .shown
        shl bx, 1
%ifdef PLANAR
        mov ax, [bp + 4]        ; y * 80 + x / 4
        mov dx, ROW_BYTES
        mul dx
        mov di, [bp + 2]
        shr di, 2
        add di, ax
%else
        mov ax, [bp + 4]        ; y * 320 + x
        mov dx, 320
        mul dx
        mov di, [bp + 2]
        add di, ax
%endif
%ifdef FRAMES
        mov si, [LABEL + bx]
%else
        mov si, LABEL
%endif
        push bp
%ifdef COMPILED
%ifdef PLANAR
%ifdef FRAMES
        mov bx, [DRAW + bx]     ; the frame's table of four entries, one an x mod 4
        call [bx]
%else
        call [DRAW]
%endif
%else
%ifdef FRAMES
        call [DRAW + bx]
%else
        call DRAW
%endif
%endif
%elifdef RUNS
%ifdef PLANAR
        xor cl, cl              ; x is a multiple of 4: the sprite's plane p in VGA plane p
        call draw_runs_modex
%else
        call draw_runs
%endif
%else
%ifdef PLANAR
        call draw_planar_rows
%else
        call draw_rows
%endif
%endif
        pop bp
        add bp, 6
        jmp .place

.shown:
%ifdef WHEN_SHOWN
        WHEN_SHOWN
%else
        xor ah, ah              ; wait for a key
        int 16h
%endif
        mov ax, 0003h
        int 10h
        mov ax, 4C00h
        int 21h

%ifdef PLANAR
; Draws a planar block (DS:SI at its size words) at ES:DI, the byte of its top-left pixel,
; which is in plane 0: the block's plane p (columns (width - p + 3) / 4 a row) goes to VGA
; plane p. Pixels numbered 0 are left as they are.
draw_planar_rows:
        lodsw
        mov [.width], ax
        lodsw
        mov [.height], ax
        xor cx, cx              ; the plane
.plane: mov ax, [.width]
        sub ax, cx
        jbe .next
        add ax, 3
        shr ax, 2
        mov dx, ax              ; columns
        mov ah, 1
        shl ah, cl
        mov al, 02h
        push dx
        mov dx, 3C4h
        out dx, ax
        pop dx
        push cx
        push di
        mov bx, [.height]
.row:   test bx, bx
        jz .rows
        push di
        mov cx, dx
.byte:  lodsb
        test al, al
        jz .skip
        mov [es:di], al
.skip:  inc di
        loop .byte
        pop di
        add di, ROW_BYTES
        dec bx
        jmp .row
.rows:  pop di
        pop cx
.next:  inc cx
        cmp cx, 4
        jb .plane
        ret
.width  dw 0
.height dw 0

; The CRTC for 320 x 240: unprotect, timing, byte mode, no doubleword mode.
crtc    dw 0011h, 0D06h, 3E07h, 4109h, 0EA10h, 0AC11h, 0DF12h, 0014h, 0E715h, 0616h, 0E317h
CRTC_COUNT equ ($ - crtc) / 2
%endif

%ifdef RUNS
%ifdef PLANAR
%include "draw-runs-modex.asm"
%else
%include "draw-runs.asm"
%endif
%elifndef COMPILED
%ifndef PLANAR
%include "draw-rows.asm"
%endif
%endif

%include PLACES
%include INCLUDE
