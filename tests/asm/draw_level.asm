; The tests' level program, a DOS .COM: the patterned screen of screens.mac, then every cell
; of the map LABEL_map (from INCLUDE; words with WORDS, else bytes) drawn by draw-tile.asm at
; its place, the level's top-left at the screen's; then the screen written to DUMP.BIN.

%include "screens.mac"

        org 100h
        patterned_screen
        xor si, si              ; the cell's entry in the map
        xor bp, bp              ; the cell's row
.row:   cmp bp, LABEL %+ _map_height
        je .dump
        xor cx, cx              ; its column
.cell:  cmp cx, LABEL %+ _map_width
        je .down
        push cx
        push si
%ifdef WORDS
        shl si, 1
        mov ax, [LABEL %+ _map + si]
%else
        mov al, [LABEL %+ _map + si]
        xor ah, ah
%endif
        mov bx, ax
        and bx, 3FFFh
        shl bx, 1
        mov si, [LABEL + bx]
        push ax
        mov ax, bp
        mov bx, LABEL %+ _height * 320
        mul bx
        mov di, ax
        mov ax, cx
        mov bx, LABEL %+ _width
        mul bx
        add di, ax
        pop ax
        call draw_tile
        pop si
        pop cx
        inc si
        inc cx
        jmp .cell
.down:  inc bp
        jmp .row
.dump:  write_screen_and_exit

%include "draw-tile.asm"
%include INCLUDE
