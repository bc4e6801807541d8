; draw-map.asm - draws a window of a map morvidex wrote with --tiles (tiles of rows, mode 13h)
; at a scroll position: any pixel across, a whole row of tiles down. For NASM or YASM.
;
;   %include "draw-map.asm"
;   ...
;   mov word [map_tiles], level           ; the tile set's table
;   mov word [map_cells], level_map       ; the map
;   mov word [map_width], level_map_width
;   mov byte [map_words], 1               ; 1 where the map is dw (flips, or past 256 tiles)
;   mov word [tile_width], level_width
;   mov word [tile_height], level_height
;   mov word [scroll_x], 37               ; the map's pixel column at the window's left
;   mov word [scroll_y], 2                ; the map's row of tiles at the window's top
;   mov ax, 0A000h
;   mov es, ax
;   call draw_map
;
; The window is view_x, view_y (its top-left on the 320-byte screen) and view_width,
; view_height (pixels; the height a whole number of tiles), the whole screen by default. A map
; entry's bit 15 draws its tile mirrored left to right and bit 14 upside down, as
; draw-tile.asm does. Every pixel is copied. The map must reach past the window's right edge
; from scroll_x and below its bottom from scroll_y. The variables lie beside the routine,
; read through CS; DS names the tiles and the map. It destroys AX, BX, CX, DX, SI and DI,
; keeps BP, and needs the direction flag clear.

draw_map:
        push bp
        mov bp, sp
        sub sp, 12
        ; [bp - 2]: the tile row's screen byte; [bp - 4]: the map row's first entry
        ; [bp - 6]: the tiles' rows left; [bp - 8]: the pixels left in the row
        ; [bp - 10]: the next cell's first column drawn; [bp - 12]: the cell's entry number
        mov ax, [cs:view_y]
        mov bx, 320
        mul bx
        add ax, [cs:view_x]
        mov [bp - 2], ax
        mov ax, [cs:scroll_y]
        mul word [cs:map_width]
        mov [bp - 4], ax
        mov ax, [cs:view_height]
        xor dx, dx
        div word [cs:tile_height]
        mov [bp - 6], ax
.row:   cmp word [bp - 6], 0
        je .done
        mov ax, [cs:scroll_x]
        xor dx, dx
        div word [cs:tile_width]
        add ax, [bp - 4]
        mov [bp - 12], ax       ; the first cell of the row
        mov [bp - 10], dx       ; and its first column drawn
        mov ax, [cs:view_width]
        mov [bp - 8], ax
        mov di, [bp - 2]
.cell:  cmp word [bp - 8], 0
        je .down
        mov cx, [cs:tile_width]
        sub cx, [bp - 10]       ; the cell's columns from the first drawn
        cmp cx, [bp - 8]
        jbe .fits
        mov cx, [bp - 8]
.fits:  sub [bp - 8], cx
        push di
        call .span
        pop di
        add di, cx
        mov word [bp - 10], 0
        inc word [bp - 12]
        jmp .cell
.down:  mov ax, [cs:tile_height]
        mov bx, 320
        mul bx
        add [bp - 2], ax
        mov ax, [cs:map_width]
        add [bp - 4], ax
        dec word [bp - 6]
        jmp .row
.done:  mov sp, bp
        pop bp
        ret

; CX columns of the cell [bp - 12] from its column [bp - 10], at ES:DI; CX kept.
.span:  push cx
        mov bx, [bp - 12]
        add bx, [cs:map_cells]
        cmp byte [cs:map_words], 0
        je .bytes
        add bx, [bp - 12]
        mov dx, [bx]            ; DX: the entry, its flips in the top bits
        jmp .entry
.bytes: mov dl, [bx]
        xor dh, dh
.entry: mov bx, dx
        and bx, 3FFFh
        shl bx, 1
        mov si, [cs:map_tiles]
        mov si, [si + bx]
        add si, 4               ; past the size words
        mov bx, [cs:tile_width] ; BX: from a row of the tile to the next
        test dx, 4000h
        jz .across
        mov ax, [cs:tile_height]  ; upside down: from its last row upwards
        dec ax
        push dx
        mul bx
        pop dx
        add si, ax
        neg bx
.across:
        mov ax, [bp - 10]
        test dx, 8000h
        jz .first
        neg ax                  ; mirrored: its column tile_width - 1 - first, leftwards
        add ax, [cs:tile_width]
        dec ax
.first: add si, ax
        mov ax, [cs:tile_height]
.line:  push ax
        push si
        push di
        push cx
        test dx, 8000h
        jnz .back
        rep movsb
        jmp .next
.back:  mov al, [si]
        dec si
        stosb
        loop .back
.next:  pop cx
        pop di
        pop si
        pop ax
        add si, bx
        add di, 320
        dec ax
        jnz .line
        pop cx
        ret

; draw_map_modex draws the same window in Mode X (unchained, 80 bytes a row, the screen from
; ES:0) from tiles written with --planar, whole tiles only: scroll_x is a whole number of
; tiles there, view_width too, and the entries' flip bits are not honoured (cut such a map
; without --tile-flips). Each tile's plane p goes to VGA plane (x + p) mod 4 of its cell at
; x, so tiles of any width are placed at any x.

draw_map_modex:
        push bp
        mov bp, sp
        sub sp, 12
        ; [bp - 2]: the tile row's first screen byte; [bp - 4]: the map row's first entry
        ; [bp - 6]: the tiles' rows left; [bp - 8]: the cells left in the row
        ; [bp - 10]: the cell's screen x; [bp - 12]: its entry's number
        mov ax, [cs:view_y]
        mov bx, 80
        mul bx
        mov [bp - 2], ax
        mov ax, [cs:scroll_y]
        mul word [cs:map_width]
        mov [bp - 4], ax
        mov ax, [cs:view_height]
        xor dx, dx
        div word [cs:tile_height]
        mov [bp - 6], ax
.row:   cmp word [bp - 6], 0
        je .done
        mov ax, [cs:scroll_x]
        xor dx, dx
        div word [cs:tile_width]
        add ax, [bp - 4]
        mov [bp - 12], ax
        mov ax, [cs:view_width]
        xor dx, dx
        div word [cs:tile_width]
        mov [bp - 8], ax
        mov ax, [cs:view_x]
        mov [bp - 10], ax
.cell:  cmp word [bp - 8], 0
        je .down
        call .tile
        inc word [bp - 12]
        mov ax, [cs:tile_width]
        add [bp - 10], ax
        dec word [bp - 8]
        jmp .cell
.down:  mov ax, [cs:tile_height]
        mov bx, 80
        mul bx
        add [bp - 2], ax
        mov ax, [cs:map_width]
        add [bp - 4], ax
        dec word [bp - 6]
        jmp .row
.done:  mov sp, bp
        pop bp
        ret

; The cell [bp - 12] at x [bp - 10] of the tile row at [bp - 2]: plane by plane.
.tile:  mov bx, [bp - 12]
        add bx, [cs:map_cells]
        cmp byte [cs:map_words], 0
        je .bytes
        add bx, [bp - 12]
        mov bx, [bx]
        jmp .entry
.bytes: mov bl, [bx]
        xor bh, bh
.entry: and bx, 3FFFh
        shl bx, 1
        mov si, [cs:map_tiles]
        mov si, [si + bx]
        add si, 4               ; past the size words
        xor bx, bx              ; BX: the tile's plane p
.plane: cmp bx, 4
        jae .tiled
        cmp bx, [cs:tile_width]
        jae .tiled              ; a plane past a narrow tile has no columns
        mov ax, [bp - 10]
        add ax, bx              ; x + p
        mov cl, al
        and cl, 3
        mov ah, 1
        shl ah, cl
        mov al, 02h
        mov dx, 3C4h
        out dx, ax              ; the map mask of VGA plane (x + p) mod 4
        mov di, [bp - 10]
        add di, bx
        shr di, 1
        shr di, 1
        add di, [bp - 2]
        mov ax, [cs:tile_width]
        sub ax, bx
        add ax, 3
        shr ax, 1
        shr ax, 1               ; the plane's columns
        mov dx, [cs:tile_height]
.prow:  push di
        mov cx, ax
        rep movsb
        pop di
        add di, 80
        dec dx
        jnz .prow
        inc bx
        jmp .plane
.tiled: ret

map_tiles   dw 0
map_cells   dw 0
map_width   dw 0
map_words   db 0
tile_width  dw 8
tile_height dw 8
scroll_x    dw 0
scroll_y    dw 0
view_x      dw 0
view_y      dw 0
view_width  dw 320
view_height dw 200
