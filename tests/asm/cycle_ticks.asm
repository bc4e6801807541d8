; The tests' cycling program, a DOS .COM: sets the DAC from an include's palette block (pic.inc,
; made with --equates, label pic), calls cycle_tick of examples/cycle.asm TICKS times over the
; include's cycle table, and writes the DAC's 768 bytes to DAC.BIN.
        org 100h
        cld
        mov dx, 3C8h
        mov al, pic_first
        out dx, al
        inc dx
        mov si, picpalette
        mov cx, pic_colours * 3
.set:   lodsb
        out dx, al
        loop .set
        call cycle_init
        mov bp, TICKS
.tick:  test bp, bp
        jz .read
        mov si, pic_cycle_table
        call cycle_tick
        dec bp
        jmp .tick
.read:  xor al, al
        mov dx, 3C7h
        out dx, al
        mov dx, 3C9h
        mov di, dac
        mov cx, 768
.get:   in al, dx
        mov [di], al
        inc di
        loop .get
        mov ah, 3Ch
        xor cx, cx
        mov dx, out_name
        int 21h
        jc .quit
        mov bx, ax
        mov ah, 40h
        mov cx, 768
        mov dx, dac
        int 21h
        mov ah, 3Eh
        int 21h
.quit:  mov ax, 4C00h
        int 21h

out_name db "DAC.BIN", 0

%include "cycle.asm"
%include "pic.inc"

dac:
