; view.asm - shows a morvidex include file on the VGA in mode 13h, a DOS .COM program.
; Assembles with NASM or YASM (-f bin); the include must have been made with --equates.
;
;   morvidex --equates arrow.tga
;   nasm -f bin -DINCLUDE='"arrow.inc"' -DLABEL=arrow view.asm -o view.com
;
;   morvidex --equates --label=picture -o picture.inc arrow.tga
;   yasm -f bin view.asm -o view.com
;
;   morvidex --equates --frames=16x16 ball.tga
;   nasm -f bin -DINCLUDE='"ball.inc"' -DLABEL=ball -DFRAME=2 view.asm -o view.com
;
;   morvidex --equates --pack=lzsa1 title.png
;   nasm -f bin -DINCLUDE='"title.inc"' -DLABEL=title -DUNPACK=unlzsa1 view.asm -o view.com
;
; INCLUDE names the include file (NASM only: YASM takes no macro for a file name), else it is
; picture.inc; LABEL its label (the file's base name, or --label's NAME), else picture; FRAME,
; for a sheet of frames, the frame to show; UNPACK, for an include made with --pack, the
; routine that unpacks it (unrle, unlzsa1 or unzx0, from the file of that name; NASM only), which
; unpacks the block into the next 64 KiB segment before its rows are copied from there, so
; that a packed 320 x 200 picture and its viewer fit in one .COM. The program sets mode 13h,
; loads the
; palette block into the DAC from LABEL_first on, copies the rows to the screen (an image
; wider than 320 or taller than 200 pixels is clipped), waits for a key and returns to text
; mode. Where WHEN_SHOWN names a macro, it runs in place of the wait for a key (the tests
; write the screen to a file so, through tests/asm/dump_view.asm).
;
; A .COM program lives in one 64 KiB segment, so the image may hold at most about 64000
; pixels (320 x 200).

%ifndef LABEL
%define LABEL picture
%endif
%xdefine PALETTE LABEL %+ palette
%xdefine FIRST   LABEL %+ _first
%xdefine COLOURS LABEL %+ _colours

SCREEN_WIDTH  equ 320
SCREEN_HEIGHT equ 200

        org 100h

start:
        mov ax, 0013h           ; mode 13h: 320 x 200, 256 colours, one byte per pixel
        int 10h

        ; The DAC: write the first entry's number to 3C8h, then red, green, blue of each
        ; entry to 3C9h; the write index counts on by itself (and wraps from 255 to 0).
        mov dx, 3C8h
        mov al, FIRST
        out dx, al
        inc dx
        mov si, PALETTE
        mov cx, COLOURS * 3
.dac:   lodsb
        out dx, al
        loop .dac

        ; The rows: the block holds the width and the height as words, the pixels follow. A
        ; sheet's frame is found through the table of the frames' offsets under LABEL.
%ifdef FRAME
        mov bx, FRAME * 2
        mov ax, [LABEL + bx]
%else
        mov ax, LABEL
%endif
        mov [block], ax
%ifdef UNPACK
        mov si, ax              ; the packed data, after the size words
        add si, 4
        mov ax, cs
        add ax, 1000h
        mov es, ax
        xor di, di
        cld
        call UNPACK
        mov si, [block]
%else
        mov si, ax
%endif
        mov ax, 0A000h
        mov es, ax
        mov bp, [si]            ; bytes a source row takes
        mov bx, [si + 2]        ; rows to copy: at most the screen's
        cmp bx, SCREEN_HEIGHT
        jbe .rows
        mov bx, SCREEN_HEIGHT
.rows:  mov dx, bp              ; bytes to copy a row: at most the screen's width
        cmp dx, SCREEN_WIDTH
        jbe .clip
        mov dx, SCREEN_WIDTH
.clip:  mov si, [block]
        add si, 4
%ifdef UNPACK
        push ds                 ; the rows, from the unpacked copy
        mov ax, cs
        add ax, 1000h
        mov ds, ax
        xor si, si
%endif
        xor di, di
        cld
.row:   test bx, bx
        jz .shown
        push si
        push di
        mov cx, dx
        rep movsb
        pop di
        pop si
        add si, bp
        add di, SCREEN_WIDTH
        dec bx
        jmp .row

.shown:
%ifdef UNPACK
        pop ds
%endif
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

block   dw 0                    ; where the shown block starts

%ifdef UNPACK
%defstr UNPACKER UNPACK
%strcat UNPACKER UNPACKER, ".asm"
%include UNPACKER
%endif

%ifdef INCLUDE
%include INCLUDE
%else
%include "picture.inc"
%endif
