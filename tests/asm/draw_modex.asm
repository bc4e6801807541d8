; The tests' Mode X drawing program, a DOS .COM: unchained 320x240, every plane patterned
; (byte i of plane p holds (i + 7 p) mod 256), then the --planar sprite LABEL (from INCLUDE)
; drawn at each place of PLACES (pairs x, y) by draw-runs-modex.asm (RUNS) or by its compiled
; code (COMPILED: call [LABEL_draw + 2 * (x mod 4)]); then each plane, read back through the
; read map, and the DAC written to DUMP.BIN. The runs are drawn from a copy of the sprite in
; another segment, DS:SI at it, placed where a routine that kept its state beside its code
; would write that state into the copy.

FAR_COPY equ crtc - 16

        org 100h
        mov ax, 0013h
        int 10h
        mov dx, 3C4h
        mov ax, 0604h
        out dx, ax
        mov dx, 3C2h
        mov al, 0E3h
        out dx, al
        mov dx, 3D4h
        mov si, crtc
        mov cx, 11
.crtc:  lodsw
        out dx, ax
        loop .crtc
        cld
%ifdef RUNS
        mov ax, cs
        add ax, 1000h
        mov es, ax
        mov si, LABEL
        mov di, FAR_COPY
        mov cx, data_end - LABEL
        rep movsb
%endif
        mov ax, 0A000h
        mov es, ax
        xor bx, bx              ; the plane
.fill:  mov cl, bl
        mov ah, 1
        shl ah, cl
        mov al, 02h
        mov dx, 3C4h
        out dx, ax
        xor di, di
        mov cx, 19200
        mov al, bl
        mov ah, 7
        mul ah                  ; 7 p
.byte:  stosb
        inc al
        loop .byte
        inc bx
        cmp bx, 4
        jb .fill

        mov bp, places
.place: mov ax, [bp]            ; x
        cmp ax, 0FFFFh
        je .dump
        mov bx, [bp + 2]        ; y
        push ax
        mov cx, ax
        and cx, 3
        shr ax, 2
        imul bx, bx, 80
        add ax, bx
        mov di, ax
        pop ax
%ifdef RUNS
        push ds
        mov si, cs
        add si, 1000h
        mov ds, si
        mov si, FAR_COPY
        call draw_runs_modex
        pop ds
%else
        mov bx, cx
        shl bx, 1
        call [LABEL %+ _draw + bx]
%endif
        add bp, 4
        jmp .place

.dump:  mov ah, 3Ch
        xor cx, cx
        mov dx, dumpname
        int 21h
        mov bx, ax
        xor cx, cx
.plane: push cx
        mov ah, cl
        mov al, 04h
        mov dx, 3CEh
        out dx, ax
        push ds
        mov ax, 0A000h
        mov ds, ax
        xor dx, dx
        mov cx, 19200
        mov ah, 40h
        int 21h
        pop ds
        pop cx
        inc cx
        cmp cx, 4
        jb .plane
        mov dx, dacread
        mov cx, 768
        mov ah, 40h
        int 21h
        mov ah, 3Eh
        int 21h
        mov ax, 0003h
        int 10h
        mov ax, 4C00h
        int 21h

%include "draw-runs-modex.asm"

crtc    dw 0011h, 0D06h, 3E07h, 4109h, 0EA10h, 0AC11h, 0DF12h, 0014h, 0E715h, 0616h, 0E317h
dumpname db "DUMP.BIN", 0
dacread times 768 db 0
places  dw PLACES, 0FFFFh
%include INCLUDE
data_end:
