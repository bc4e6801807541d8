; load.asm - loads a picture at run time and shows it on the VGA in mode 13h, a DOS .COM
; program. The picture is the raw bytes morvidex writes with --format=bin (width and height
; as words, then a byte a pixel), its palette the 768-byte VGA file --write-palette writes:
;
;   morvidex --format=bin --write-palette=picture.pal -o picture.bin picture.tga
;   nasm -f bin load.asm -o load.com
;
;   morvidex --format=bin --pack=lzsa1 --write-palette=picture.pal -o picture.bin picture.tga
;   nasm -f bin -DUNPACK=unlzsa1 load.asm -o load.com
;
; It reads PICTURE.PAL into the DAC and PICTURE.BIN into the 64 KiB segment after its own (a
; picture of up to 65,531 bytes: 320 x 200 fits), copies the rows to the screen (clipped to
; 320 x 200), waits for a key and returns to text mode; a file that cannot be opened ends it
; at once. UNPACK, for a picture made with --pack, names the routine that unpacks it (unrle,
; unlzsa1 or unzx0, from the file of that name; NASM only): the picture is unpacked into the next
; segment, behind its size words, and shown from there. Where WHEN_SHOWN names a macro, it runs in place of the wait for a key (the tests
; write the screen to a file so, through tests/asm/dump_load.asm).

SCREEN_WIDTH  equ 320
SCREEN_HEIGHT equ 200

        org 100h

start:
        mov ax, cs
        add ax, 1000h           ; the segment after the program's 64 KiB
        mov [buffer], ax

        mov ax, 3D00h           ; open PICTURE.PAL for reading
        mov dx, palname
        int 21h
        jc .failed
        mov bx, ax
        mov ah, 3Fh             ; read its 768 bytes
        mov cx, 768
        mov dx, dac
        int 21h
        mov ah, 3Eh             ; close it
        int 21h

        mov ax, 3D00h           ; open PICTURE.BIN for reading
        mov dx, picname
        int 21h
        jc .failed
        mov bx, ax
        push ds
        mov ds, [buffer]
        xor dx, dx
        mov cx, 0FFFFh          ; as much as a segment holds
        mov ah, 3Fh
        int 21h
        pop ds
        mov ah, 3Eh
        int 21h

%ifdef UNPACK
        push ds                 ; unpacked into the segment after, behind the size words
        mov ax, [buffer]
        mov ds, ax
        add ax, 1000h
        mov es, ax
        mov ax, [0]
        mov [es:0], ax
        mov ax, [2]
        mov [es:2], ax
        mov si, 4
        mov di, 4
        cld
        call UNPACK
        pop ds
        add word [buffer], 1000h
%endif

        mov ax, 0013h           ; mode 13h: 320 x 200, 256 colours, one byte per pixel
        int 10h

        ; The DAC: every entry from 0, red, green, blue each.
        mov dx, 3C8h
        xor al, al
        out dx, al
        inc dx
        mov si, dac
        mov cx, 768
.dac:   lodsb
        out dx, al
        loop .dac

        ; The rows: the width and the height as words, the pixels after them.
        push ds
        mov ds, [buffer]
        mov ax, 0A000h
        mov es, ax
        mov bp, [0]             ; bytes a source row takes
        mov bx, [2]             ; rows to copy: at most the screen's
        cmp bx, SCREEN_HEIGHT
        jbe .rows
        mov bx, SCREEN_HEIGHT
.rows:  mov dx, bp              ; bytes to copy a row: at most the screen's width
        cmp dx, SCREEN_WIDTH
        jbe .clip
        mov dx, SCREEN_WIDTH
.clip:  mov si, 4
        xor di, di
        cld
.row:   test bx, bx
        jz .copied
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
.copied:
        pop ds

%ifdef WHEN_SHOWN
        WHEN_SHOWN
%else
        xor ah, ah              ; wait for a key
        int 16h
%endif

.text:  mov ax, 0003h           ; back to text mode
        int 10h
.failed:
        mov ax, 4C00h
        int 21h

%ifdef UNPACK
%defstr UNPACKER UNPACK
%strcat UNPACKER UNPACKER, ".asm"
%include UNPACKER
%endif

palname  db "PICTURE.PAL", 0
picname  db "PICTURE.BIN", 0
buffer   dw 0
dac      times 768 db 0
