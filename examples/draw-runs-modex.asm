; draw-runs-modex.asm - draws a sprite morvidex wrote with --planar --sprite=runs in Mode X
; (unchained, 80-byte rows of four pixels), for NASM or YASM.
;
;   mov si, ship            ; the sprite's size words
;   mov ax, 0A000h
;   mov es, ax
;   mov di, y * 80 + x / 4  ; the byte of its top-left pixel
;   mov cl, x mod 4         ; and that pixel's plane
;   call draw_runs_modex
;
; The sprite's plane p (its pixels at x = p, p + 4, ...) goes to VGA plane (p + x) mod 4,
; from one byte further on where p + x mod 4 passes plane 3; each plane's rows are runs as
; draw-runs.asm reads them, one byte a plane column. It does not clip; it destroys AX, BX,
; CX, DX, SI and DI, keeps BP, and needs the direction flag clear. Its state is on the stack,
; so the sprite may lie in any segment DS names.

draw_runs_modex:
        push bp
        mov bp, sp
        lodsw
        push ax                 ; [bp - 2]: the width
        lodsw
        push ax                 ; [bp - 4]: the height
        push di                 ; [bp - 6]: the top-left byte
        xor ch, ch
        push cx                 ; [bp - 8]: the shift, x mod 4; [bp - 7]: the plane, from 0
.plane: mov al, [bp - 7]
        xor ah, ah
        cmp ax, [bp - 2]
        jae .next               ; a plane past a narrow sprite: no rows
        add al, [bp - 8]
        mov cl, al
        and cl, 3
        mov ah, 1
        shl ah, cl              ; the map mask of VGA plane (p + shift) mod 4
        push ax
        mov al, 02h
        mov dx, 3C4h
        out dx, ax
        pop ax
        shr al, 2               ; a byte further on past plane 3
        xor ah, ah
        mov di, [bp - 6]
        add di, ax
        mov bx, [bp - 4]
        xor ch, ch
.row:   test bx, bx
        jz .next
        mov dx, di
.span:  lodsb                   ; columns to skip, or 255: the row's end
        cmp al, 255
        je .end
        xor ah, ah
        add di, ax
        lodsb                   ; columns to copy
        mov cl, al
        rep movsb
        jmp .span
.end:   mov di, dx
        add di, 80
        dec bx
        jmp .row
.next:  inc byte [bp - 7]
        cmp byte [bp - 7], 4
        jb .plane
        mov sp, bp
        pop bp
        ret
