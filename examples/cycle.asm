; cycle.asm - rotates the colour-cycling ranges of an include in the DAC as the BIOS timer
; ticks, for the 8086 (NASM, YASM or fasm).
;
;   call cycle_init             ; every range's clock at 0
;   ...
;   mov si, title_cycle_table   ; the include's table: the count, then first, last, ms and
;   call cycle_tick             ; reverse a range; once each tick of the BIOS timer (the word
;                               ; at 0040:006Ch changes, 18.2 times a second)
;
; A tick adds 55 ms to each range's clock; a range whose step is due (its ms, 0 for none)
; rotates one entry each time its clock passes it: forward, each entry's colour goes to the
; next entry up and the last's to the first, as Deluxe Paint shows it; reverse, the other
; way. Up to 32 ranges. AX, BX, CX, DX and SI are destroyed; DS must be the segment of the
; table and of this code's data, the direction flag clear.

CYCLE_MOST equ 32

cycle_init:
        push di
        push es
        push ds
        pop es
        mov di, cycle_clocks
        mov cx, CYCLE_MOST
        xor ax, ax
        rep stosw
        pop es
        pop di
        ret

cycle_tick:
        lodsw                   ; the count of ranges
        xchg ax, cx
        mov bx, cycle_clocks
.range: jcxz .done
        push cx
        lodsw
        mov dl, al              ; DL: the first entry
        lodsw
        mov dh, al              ; DH: the last
        lodsw
        xchg ax, cx             ; CX: the milliseconds a step
        lodsw                   ; AX: reverse where not 0
        jcxz .next
        add word [bx], 55
.due:   cmp [bx], cx
        jb .next
        sub [bx], cx
        call cycle_rotate
        jmp .due
.next:  add bx, 2
        pop cx
        dec cx
        jmp .range
.done:  ret

; Rotates entries DL to DH of the DAC by one, towards higher entries unless AX is not 0. All
; registers kept.
cycle_rotate:
        push ax
        push bx
        push cx
        push dx
        push si
        push di
        mov bx, ax              ; BX: reverse where not 0
        mov cl, dh
        sub cl, dl
        xor ch, ch
        inc cx                  ; CX: the entries
        mov ax, cx
        add cx, ax
        add cx, ax              ; CX: their bytes
        mov di, cx              ; DI: them too, kept
        mov ah, dl              ; AH: the first entry
        mov al, dl
        mov dx, 3C7h            ; read them all
        out dx, al
        mov dx, 3C9h
        mov si, cycle_colours
.read:  in al, dx
        mov [si], al
        inc si
        loop .read
        mov cx, di
        mov si, 3               ; reverse: written from the second entry on
        test bx, bx
        jnz .write
        mov si, cx
        sub si, 3               ; forward: from the last entry on
.write: mov al, ah
        mov dx, 3C8h
        out dx, al
        inc dx
.out:   mov al, [cycle_colours + si]
        out dx, al
        inc si
        cmp si, di
        jb .kept
        xor si, si              ; round to the first entry's bytes
.kept:  loop .out
        pop di
        pop si
        pop dx
        pop cx
        pop bx
        pop ax
        ret

cycle_clocks:  times CYCLE_MOST dw 0
cycle_colours: times 768 db 0
