; unrle.asm - unpacks a block morvidex packed with --pack=rle, for the 8086 (NASM, YASM or
; fasm; 21 bytes).
;
;   mov si, title + 4       ; the packed bytes, after the block's width and height words
;   mov di, buffer          ; ES:DI: where the unpacked bytes go
;   call unrle
;
; The packed data is commands: 0 ends; 1 to 127, that many bytes follow and are copied; 128
; to 255, one byte follows and is written 256 - N times. On return SI is past the packed data
; and DI past the bytes written. AX and CX are destroyed, the other registers kept; the
; direction flag must be clear.

unrle:  lodsb                   ; the command,
        cbw                     ; widened with its sign
        xchg ax, cx
        neg cx                  ; 0: the end; negative: a copy; positive: a repeat
        jz .done
        js .copy
        lodsb                   ; the byte to repeat
        rep stosb
        jmp unrle
.copy:  neg cx
        rep movsb
        jmp unrle
.done:  ret
