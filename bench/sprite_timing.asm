; Times 1,000 draws of the sprite LABEL (from INCLUDE) in mode 13h by one of the ways the
; tests draw it (RUNS, COMPILED, or ROWS: a test a pixel), by the BIOS timer's ticks
; (18.2 a second), written as a word to TICKS.BIN. Run by bench/sprites in DOSBox.

DRAWS equ 1000

        org 100h
        mov ax, 0013h
        int 10h
        mov ax, 0A000h
        mov es, ax
        cld
        xor ax, ax
        mov ds, ax
        mov ax, [046Ch]         ; wait for a tick to begin on
.sync:  cmp ax, [046Ch]
        je .sync
        mov ax, [046Ch]
        push cs
        pop ds
        mov [start], ax
        mov word [count], DRAWS
.draw:  mov si, LABEL
        mov di, 84 * 320 + 144
%ifdef RUNS
        call draw_runs
%elifdef COMPILED
        call LABEL %+ _draw
%else
        call draw_rows
%endif
        dec word [count]
        jnz .draw
        xor ax, ax
        mov ds, ax
        mov ax, [046Ch]
        push cs
        pop ds
        sub ax, [start]
        mov [start], ax
        mov ax, 0003h
        int 10h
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

%include "draw-rows.asm"
%include "draw-runs.asm"

ticksname db "TICKS.BIN", 0
start   dw 0
count   dw 0
%include INCLUDE
