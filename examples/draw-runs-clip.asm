; draw-runs-clip.asm - draws a sprite morvidex wrote with --sprite=runs at any x and y, partly
; or wholly outside the screen, clipped to a rectangle: in mode 13h (draw_runs_clip) and, for
; --planar --sprite=runs, in Mode X (draw_runs_clip_modex). For NASM or YASM.
;
;   %include "draw-runs-clip.asm"
;   ...
;   mov si, ship            ; the sprite's size words (LABEL, or LABEL_k of a sheet)
;   mov ax, 0A000h
;   mov es, ax
;   mov ax, x               ; signed: -20 starts 20 pixels left of the screen
;   mov bx, y
;   call draw_runs_clip     ; or draw_runs_clip_modex
;
; Only the pixels inside the rectangle from clip_left, clip_top (the first column and row
; drawn) to clip_right, clip_bottom (the first ones not drawn) are written: by default the
; screen of mode 13h, 0, 0 to 320, 200; a program sets them for another screen (320, 240 for
; a 320x240 Mode X) or a window of it. The rectangle lies within the screen, whose rows start
; at ES:0 (320 bytes a row in mode 13h, 80 in Mode X); x and y lie from -16384 to 16383.
; Rows above the rectangle are passed over, and in mode 13h the routine returns at the first
; row below it.
;
; Both destroy AX, BX, CX, DX, SI and DI, keep BP, and need the direction flag clear. Their
; state is on the stack and the rectangle beside their code (read through CS), so the sprite
; may lie in any segment DS names. Compiled code cannot clip: draw a sprite that may cross an
; edge from its runs.

draw_runs_clip:
        push bp
        mov bp, sp
        push ax                 ; [bp - 2]: x
        lodsw                   ; the width (the rows end by themselves)
        lodsw
        push ax                 ; [bp - 4]: the rows left
        push bx                 ; [bp - 6]: the row's y
.row:   cmp word [bp - 4], 0
        je .done
        mov ax, [bp - 6]
        cmp ax, [cs:clip_bottom]
        jge .done               ; this row and the rest lie below the rectangle
        cmp ax, [cs:clip_top]
        jl .pass
        mov dx, 320
        mul dx
        mov di, ax              ; the row's first byte
        mov dx, [bp - 2]
        xor cx, cx              ; a byte a pixel
        call clip_runs_row
        jmp .next
.pass:  call skip_runs_row
.next:  inc word [bp - 6]
        dec word [bp - 4]
        jmp .row
.done:  mov sp, bp
        pop bp
        ret

; The sprite's plane p (its pixels at x = p, p + 4, ...) goes to VGA plane (x + p) mod 4; each
; plane's rows are runs of plane columns.
draw_runs_clip_modex:
        push bp
        mov bp, sp
        push ax                 ; [bp - 2]: x
        lodsw
        push ax                 ; [bp - 4]: the width
        lodsw
        push ax                 ; [bp - 6]: the height
        push bx                 ; [bp - 8]: y
        xor ax, ax
        push ax                 ; [bp - 10]: the sprite's plane p
        push ax                 ; [bp - 12]: the rows left in it
        push ax                 ; [bp - 14]: the row's y
.plane: mov ax, [bp - 10]
        cmp ax, 4
        jae .done
        cmp ax, [bp - 4]
        jae .done               ; a plane past a narrow sprite has no rows, nor do the later
        add ax, [bp - 2]        ; x + p, the screen x of the plane's first column
        mov cl, al
        and cl, 3
        mov ah, 1
        shl ah, cl
        mov al, 02h
        mov dx, 3C4h
        out dx, ax              ; the map mask of VGA plane (x + p) mod 4
        mov ax, [bp - 6]
        mov [bp - 12], ax
        mov ax, [bp - 8]
        mov [bp - 14], ax
.row:   cmp word [bp - 12], 0
        je .next
        mov ax, [bp - 14]
        cmp ax, [cs:clip_top]
        jl .pass
        cmp ax, [cs:clip_bottom]
        jge .pass               ; the later planes' rows follow these
        mov dx, 80
        mul dx
        mov di, ax
        mov dx, [bp - 2]
        add dx, [bp - 10]
        mov cx, 0302h           ; a column every fourth pixel: shift 2, round up by 3
        call clip_runs_row
        jmp .down
.pass:  call skip_runs_row
.down:  inc word [bp - 14]
        dec word [bp - 12]
        jmp .row
.next:  inc word [bp - 10]
        jmp .plane
.done:  mov sp, bp
        pop bp
        ret

; One row's runs from DS:SI: DX the screen x of its first column, ES:DI the screen's byte of
; x 0 in its row, each column 1 << CL pixels on from the last (CH = that less one). What lies
; outside clip_left to clip_right is passed over; DS:SI is left after the row.
clip_runs_row:
        xor ah, ah
        lodsb                   ; columns to skip, or 255: the row's end
        cmp al, 255
        je .end
        shl ax, cl
        add dx, ax              ; the screen x of the run's first column
        xor ah, ah
        lodsb
        mov bx, ax              ; the run's columns, DS:SI at the first
        mov ax, [cs:clip_left]
        sub ax, dx              ; pixels short of the left edge
        jle .right
        add al, ch
        adc ah, 0
        shr ax, cl              ; columns to cut
        cmp ax, bx
        jae .pass               ; the whole run lies left of it
        add si, ax
        sub bx, ax
        shl ax, cl
        add dx, ax
.right: mov ax, [cs:clip_right]
        sub ax, dx              ; pixels from the run to the right edge
        jle .pass
        add al, ch
        adc ah, 0
        shr ax, cl              ; columns that fit
        push bx
        cmp ax, bx
        jae .copy
        mov bx, ax
.copy:  push cx
        push di
        mov ax, dx
        shr ax, cl
        add di, ax
        mov cx, bx
        rep movsb
        pop di
        pop cx
        pop ax                  ; the run's columns
        sub ax, bx
        add si, ax              ; past those right of the edge
        add ax, bx
        shl ax, cl
        add dx, ax
        jmp clip_runs_row
.pass:  add si, bx
        shl bx, cl
        add dx, bx
        jmp clip_runs_row
.end:   ret

; Passes over one row's runs at DS:SI.
skip_runs_row:
        xor ah, ah
.span:  lodsb
        cmp al, 255
        je .end
        lodsb
        add si, ax
        jmp .span
.end:   ret

; The rectangle drawn into.
clip_left   dw 0
clip_top    dw 0
clip_right  dw 320
clip_bottom dw 200
