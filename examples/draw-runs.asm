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
        test ax, ax
        jz .done
        push bp
        mov bp, ax              ; rows left
        mov bx, 320
        mov dx, di              ; the row's start
        xor ah, ah              ; AL alone is loaded from here on
        xor cx, cx
.row:   lodsb                   ; pixels to skip, or 255: the row's end
        cmp al, 255
        je .end
.span:  add di, ax
        lodsb                   ; pixels to copy
        xchg ax, cx             ; CX was 0 (each copy ends so), AX is now
        shr cx, 1               ; a word at a time, then the odd pixel
        rep movsw
        adc cx, cx
        rep movsb
        lodsb                   ; the next skip, or 255
        cmp al, 255
        jne .span
.end:   add dx, bx              ; the next row's start
        mov di, dx
        dec bp
        jnz .row
        pop bp
.done:  ret
