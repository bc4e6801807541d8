; Times UNPACKS unpackings of the block LABEL (from INCLUDE, made with --pack) into the next
; 64 KiB segment by UNPACK (unrle or unlzsa1, from the file of that name), by the BIOS timer's
; ticks (18.2 a second), written as a word to TICKS.BIN. Run by bench/packing in DOSBox.

UNPACKS equ 20

        org 100h
        cld
        mov ax, cs
        add ax, 1000h
        mov es, ax
        xor ax, ax
        mov ds, ax
        mov ax, [046Ch]         ; wait for a tick to begin on
.sync:  cmp ax, [046Ch]
        je .sync
        mov ax, [046Ch]
        push cs
        pop ds
        mov [start], ax
        mov word [count], UNPACKS
.unpack:
        mov si, LABEL + 4
        xor di, di
        call UNPACK
        dec word [count]
        jnz .unpack
        xor ax, ax
        mov ds, ax
        mov ax, [046Ch]
        push cs
        pop ds
        sub ax, [start]
        mov [start], ax
        mov ah, 3Ch
        xor cx, cx
        mov dx, ticksname
        int 21h
        mov bx, ax
        mov ah, 40h
        mov cx, 2
        mov dx, start
        int 21h
        mov ah, 3Eh
        int 21h
        mov ax, 4C00h
        int 21h

%defstr UNPACKER UNPACK
%strcat UNPACKER UNPACKER, ".asm"
%include UNPACKER

ticksname db "TICKS.BIN", 0
start   dw 0
count   dw 0
%include INCLUDE
