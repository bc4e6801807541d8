; view-modex.asm - shows a morvidex include made with --planar in Mode X (unchained 320 x 240,
; four planes), a DOS .COM program. Assembles with NASM or YASM (-f bin); the include must
; have been made with --planar --equates.
;
;   morvidex --planar --equates arrow.tga
;   nasm -f bin -DINCLUDE='"arrow.inc"' -DLABEL=arrow view-modex.asm -o view.com
;
; INCLUDE and LABEL as for view.asm (else picture.inc and picture). The program sets Mode X,
; loads the palette block into the DAC from LABEL_first on, and copies the picture plane by
; plane: plane p of the include (the pixels at x = p, p + 4, ...) goes to VGA plane p, each
; row at byte y * 80 of video memory, which puts the picture at the screen's top left (what
; is wider than 320 or taller than 240 pixels is clipped). A sprite drawn at an x that is not
; a multiple of 4 puts its plane p into VGA plane (x + p) mod 4, from byte (x + p) / 4 of the
; row. Where WHEN_SHOWN names a macro, it runs in place of the wait for a key (the tests
; write the planes to a file so, through tests/asm/dump_view-modex.asm).

%ifndef LABEL
%define LABEL picture
%endif
%xdefine PALETTE LABEL %+ palette
%xdefine FIRST   LABEL %+ _first
%xdefine COLOURS LABEL %+ _colours

ROW_BYTES    equ 80                     ; 320 pixels, 4 planes
SCREEN_ROWS  equ 240
PLANE_BYTES  equ ROW_BYTES * SCREEN_ROWS

        org 100h

start:
        mov ax, 0013h           ; mode 13h first, then unchained
        int 10h
        mov dx, 3C4h            ; sequencer memory mode: chain 4 off, odd/even off
        mov ax, 0604h
        out dx, ax
        mov dx, 3C2h            ; 480-line timing, halved to 240 rows
        mov al, 0E3h
        out dx, al
        mov dx, 3D4h
        mov si, crtc
        mov cx, CRTC_COUNT
.crtc:  lodsw
        out dx, ax
        loop .crtc

        mov dx, 3C4h            ; every plane, then the screen cleared
        mov ax, 0F02h
        out dx, ax
        mov ax, 0A000h
        mov es, ax
        xor di, di
        xor ax, ax
        mov cx, PLANE_BYTES / 2
        cld
        rep stosw

        mov dx, 3C8h            ; the DAC from the first entry on
        mov al, FIRST
        out dx, al
        inc dx
        mov si, PALETTE
        mov cx, COLOURS * 3
.dac:   lodsb
        out dx, al
        loop .dac

        ; The planes, one after the other: plane p holds columns(p) = (width - p + 3) / 4
        ; bytes a row (none where the picture is narrower than p + 1), for every row.
        mov si, LABEL + 4
        mov word [plane], 0
.plane: mov ax, [LABEL]
        sub ax, [plane]
        jbe .next               ; no column in this plane
        add ax, 3
        shr ax, 2
        mov [columns], ax
        mov cx, [plane]         ; map mask: this plane alone
        mov ah, 1
        shl ah, cl
        mov al, 02h
        mov dx, 3C4h
        out dx, ax
        xor di, di
        mov bx, [LABEL + 2]     ; rows
        xor dx, dx              ; the row
.row:   cmp dx, bx
        jae .next
        push si
        mov cx, [columns]
        cmp dx, SCREEN_ROWS
        jae .skip               ; below the screen: passed over
        cmp cx, ROW_BYTES
        jbe .copy
        mov cx, ROW_BYTES
.copy:  push di
        rep movsb
        pop di
.skip:  pop si
        add si, [columns]
        add di, ROW_BYTES
        inc dx
        jmp .row
.next:  inc word [plane]
        cmp word [plane], 4
        jb .plane

%ifdef WHEN_SHOWN
        WHEN_SHOWN
%else
        xor ah, ah              ; wait for a key
        int 16h
%endif

.text:  mov ax, 0003h           ; back to text mode
        int 10h
        mov ax, 4C00h
        int 21h

; The CRTC for 320 x 240: unprotect, timing, byte mode, no doubleword mode.
crtc    dw 0011h, 0D06h, 3E07h, 4109h, 0EA10h, 0AC11h, 0DF12h, 0014h, 0E715h, 0616h, 0E317h
CRTC_COUNT equ ($ - crtc) / 2
plane   dw 0
columns dw 0
%ifdef INCLUDE
%include INCLUDE
%else
%include "picture.inc"
%endif
