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
; CX, DX, SI and DI, and needs the direction flag clear and DS the routine's own segment.

draw_runs_modex:
        lodsw
        mov [drm_width], ax
        lodsw
        mov [drm_height], ax
        mov [drm_shift], cl
        mov [drm_base], di
        mov byte [drm_plane], 0
.plane: mov al, [drm_plane]
        xor ah, ah
        cmp ax, [drm_width]
        jae .next               ; a plane past a narrow sprite: no rows
        add al, [drm_shift]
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
        mov di, [drm_base]
        add di, ax
        mov bx, [drm_height]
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
.next:  inc byte [drm_plane]
        cmp byte [drm_plane], 4
        jb .plane
        ret

drm_width  dw 0
drm_height dw 0
drm_base   dw 0
drm_shift  db 0
drm_plane  db 0
