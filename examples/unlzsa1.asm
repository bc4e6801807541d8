; unlzsa1.asm - unpacks a block morvidex packed with --pack=lzsa1 (an LZSA1 raw block), for
; the 8086 (NASM, YASM or fasm), written small (92 bytes).
;
;   mov si, title + 4       ; the packed bytes, after the block's width and height words
;   mov di, buffer          ; ES:DI: where the unpacked bytes go (within one segment)
;   call unlzsa1
;
; Each command is a token (O|LLL|MMMM), its literals (LLL of them, or 7 and more told by the
; bytes after the token), an offset back into what was unpacked (one byte, 0FFxxh, or two
; where O is set) and a match length (MMMM + 3, or 18 and more told by the bytes after the
; offset); a match length given as 238 and a zero word ends the block. On return SI is past
; the packed data and DI past the bytes written. AX, BX, CX and DX are destroyed, the other
; registers kept (DS as it was); the direction flag must be clear.

unlzsa1:
.token: lodsb
        mov dx, ax              ; DL: the token
        mov cl, 4
        shr al, cl
        and ax, 7               ; the literals' count, 7 for more
        xchg ax, cx
        mov bl, 7
        cmp cl, bl
        jne .literals
        call .length
.literals:
        rep movsb
        lodsb                   ; the offset's low byte
        mov ah, 0FFh            ; and its high byte, where O is set
        test dl, dl
        jns .near
        mov ah, [si]
        inc si
.near:  push ax
        mov al, dl
        and ax, 0Fh             ; the match length, 18 for more
        xchg ax, cx
        add cx, 3
        mov bl, 18
        cmp cl, bl
        jne .match
        call .length
        jcxz .end               ; a length of 0: the end
.match: pop ax                  ; the offset, back from DI
        push si
        push ds
        mov si, di
        add si, ax
        push es
        pop ds
        rep movsb
        pop ds
        pop si
        jmp .token
.end:   pop ax
        ret

; A length past its field: the next byte plus BL, or where that passes 255, 256 and the byte
; after (a sum of 1) or the word after (a sum of 0). CX the length; AX destroyed.
.length:
        lodsb
        add al, bl
        mov cl, al
        mov ch, 0
        jnc .short
        mov ch, al
        lodsb
        mov cl, al
        test ch, ch
        jnz .short
        lodsb
        mov ch, al
.short: ret
