; draw-runs.asm - draws a sprite morvidex wrote with --sprite=runs, for NASM or YASM.
;
;   %include "draw-runs.asm"
;   ...
;   mov si, ship            ; the sprite's size words (LABEL, or LABEL_k of a sheet)
;   mov ax, 0A000h
;   mov es, ax
;   mov di, y * 320 + x     ; its top-left on the 320-byte-wide screen
;   call draw_runs
;
; Each row is pairs of a skip byte (transparent pixels, left as they are) and a count byte
; (pixels copied), the count's pixel numbers after it; a skip byte of 255 ends the row. The
; routine does not clip. It destroys AX, BX, CX, DX, SI and DI, and needs the direction flag
; clear.

draw_runs:
        lodsw                   ; the width (the rows end by themselves)
        lodsw                   ; the height
        mov bx, ax
        test bx, bx
        jz .done
        xor ah, ah              ; AL alone is loaded from here on
        xor ch, ch
.row:   mov dx, di              ; the row's start
.span:  lodsb                   ; pixels to skip, or 255: the row's end
        cmp al, 255
        je .end
        add di, ax
        lodsb                   ; pixels to copy
        mov cl, al
        rep movsb
        jmp .span
.end:   mov di, dx
        add di, 320
        dec bx
        jnz .row
.done:  ret
