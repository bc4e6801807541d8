; draw-rows.asm - draws a sprite from its rows of pixel numbers (the include as morvidex
; writes it by default), leaving the pixels numbered 0 as they are: the plain way, a test a
; pixel, for NASM or YASM. DS:SI at the size words, ES:DI at the sprite's top-left on the
; 320-byte-wide screen; it does not clip and destroys AX, BX, CX, DX, SI and DI.

draw_rows:
        lodsw
        mov dx, ax              ; width
        lodsw
        mov bx, ax              ; height
.row:   test bx, bx
        jz .done
        push di
        mov cx, dx
.pixel: lodsb
        test al, al
        jz .skip
        mov [es:di], al
.skip:  inc di
        loop .pixel
        pop di
        add di, 320
        dec bx
        jmp .row
.done:  ret
