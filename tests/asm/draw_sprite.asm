; The tests' drawing program, a DOS .COM: mode 13h, a patterned background (each byte of the
; screen its offset's low byte), then the sprite LABEL (from INCLUDE) drawn at each place of
; PLACES (offsets y * 320 + x) by draw-runs.asm (RUNS), by its own code (COMPILED: LABEL_draw)
; or from its rows with a test for the transparent number 0 (ROWS); then the screen and the
; DAC written to DUMP.BIN. Compiled code is called with the direction flag set and must leave
; it set and DI where it was.

        org 100h
        mov ax, 0013h
        int 10h
        mov ax, 0A000h
        mov es, ax
        xor di, di
        mov cx, 64000
        cld
.fill:  mov ax, di
        stosb
        loop .fill

        mov bp, places
.place: mov di, [bp]
        cmp di, 0FFFFh
        je .dump
        mov si, LABEL
%ifdef RUNS
        call draw_runs
%elifdef COMPILED
        std                     ; the code clears it for itself and leaves it as it was
        call LABEL %+ _draw
        pushf
        pop ax
        cld
        test ah, 4
        jz .wrong
        cmp di, [bp]            ; and DI where it was
        jne .wrong
%else
        call draw_rows
%endif
        add bp, 2
        jmp .place
.wrong: mov ax, 4C01h           ; no dump: the test fails
        int 21h

.dump:  mov dx, 3C7h            ; the DAC past the screen (A000:FA00)
        xor al, al
        out dx, al
        mov dx, 3C9h
        mov di, 64000
        mov cx, 768
.read:  in al, dx
        stosb
        loop .read
        mov ah, 3Ch
        xor cx, cx
        mov dx, dumpname
        int 21h
        mov bx, ax
        push ds
        mov ax, 0A000h
        mov ds, ax
        xor dx, dx
        mov cx, 64000 + 768
        mov ah, 40h
        int 21h
        pop ds
        mov ah, 3Eh
        int 21h
        mov ax, 0003h
        int 10h
        mov ax, 4C00h
        int 21h

%include "draw-rows.asm"
%include "draw-runs.asm"

dumpname db "DUMP.BIN", 0
places  dw PLACES, 0FFFFh
%include INCLUDE
