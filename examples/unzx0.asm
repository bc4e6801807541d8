; unzx0.asm - unpacks a block morvidex packed with --pack=zx0 (a ZX0 block), for the 8086
; (NASM, YASM or fasm), written small (84 bytes).
;
;   mov si, title + 4       ; the packed bytes, after the block's width and height words
;   mov di, buffer          ; ES:DI: where the unpacked bytes go (within one segment)
;   call unzx0
;
; The block is literals and matches told by bits, which come eight to a byte, the bytes
; placed where the stream first needs one. Counts are interlaced Elias gamma codes: a 0 and a
; data bit for each bit below the value's top 1, then a 1. Literals (a count, the bytes) are
; followed by a bit: 0, a match at the last offset (a count); 1, a new offset. A match is
; followed by a bit: 0, literals; 1, a new offset: the gamma code of its high part plus one
; (data bits inverted; 256 ends the block), a byte of its low 7 bits inverted and shifted left
; (bit 0 the first bit of the match length's code), then the length less one. The last offset
; starts as 1. On return SI is past the packed data and DI past the bytes written. AX, BX, CX
; and DX are destroyed, the other registers kept (DS as it was); the direction flag must be
; clear. A match is copied from ES, within the destination's segment.

unzx0:  mov bx, -1              ; BX: the last offset, as a negative number
        mov dl, 80h             ; DL: the bits not yet read, then a 1 that marks their end
.literals:
        call .gamma
        rep movsb
        call .bit               ; 0: a match at the last offset; 1: at a new one
        jc .new
        call .gamma
.copy:  push si
        push ds
        lea si, [bx+di]
        push es
        pop ds
        rep movsb
        pop ds
        pop si
        call .bit               ; 0: literals; 1: a new offset
        jnc .literals
.new:   mov cx, 0FEh            ; the high part's code read into ~1, so that CL ends as its
        call .more              ; complement: 0FFh for 256, the end
        inc cl                  ; CL: the high part, inverted
        jz .done
        mov ah, cl
        lodsb                   ; its low 7 bits inverted, over the length's first bit
        stc
        rcr ax, 1               ; AX: the offset as a negative number; CF: that first bit
        xchg ax, bx
        mov cx, 1
        call .given
        inc cx
        jmp .copy

; An interlaced Elias gamma code into CX; .more goes on with CX as it is, .given takes the
; first bit from CF.
.gamma: mov cx, 1
.more:  call .bit
.given: jc .done
        call .bit
        adc cx, cx
        jmp .more

; The next bit into CF; a byte read where the last is used up.
.bit:   add dl, dl
        jnz .done
        mov dl, [si]
        inc si
        adc dl, dl
.done:  ret
