; draw-tile.asm - draws a tile morvidex wrote with --tiles (rows, mode 13h) as a map entry
; says: as it is, mirrored left to right, upside down, or both. For NASM or YASM.
;
;   %include "draw-tile.asm"
;   ...
;   mov bx, [level_map + 2 * cell]  ; a map entry (words, with --tile-flips)
;   mov ax, bx
;   and bx, 3FFFh                   ; the tile's number
;   shl bx, 1
;   mov si, [level + bx]            ; its size words
;   mov di, y * 320 + x             ; the cell's top-left on the 320-byte screen, ES at it
;   call draw_tile
;
; AX's bit 15 mirrors the tile left to right, bit 14 turns it upside down (the map's flip
; bits; a map of bytes has none: clear AH). Every pixel is copied, transparent ones too, as a
; level's background tiles fill their cells. It does not clip; it destroys AX, BX, CX, DX, SI
; and DI, keeps BP, and needs the direction flag clear.

draw_tile:
        push bp
        mov bp, ax              ; the flips
        lodsw
        xchg ax, cx             ; CX: the width
        lodsw
        mov dx, ax              ; DX: the rows left
        jcxz .done
        mov bx, 320             ; BX: from one row to the next
        test bp, 4000h
        jz .across
        dec ax                  ; upside down: from the last row upwards
        push dx
        mul bx
        pop dx
        add di, ax
        neg bx
.across:
        test bp, 8000h
        jz .row
        add di, cx              ; mirrored: each row from its right end leftwards
        dec di
.row:   test dx, dx
        jz .done
        push cx
        push di
        test bp, 8000h
        jnz .back
        rep movsb
        jmp .next
.back:  lodsb
        mov [es:di], al
        dec di
        loop .back
.next:  pop di
        pop cx
        add di, bx
        dec dx
        jmp .row
.done:  pop bp
        ret
