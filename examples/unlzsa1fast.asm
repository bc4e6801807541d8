; unlzsa1fast.asm - unpacks a block morvidex packed with --pack=lzsa1 (an LZSA1 raw block),
; for the 8086 (NASM, YASM or fasm), written for speed: lengths read in line, long copies by
; words, a match one byte back filled with stosb; 177 bytes. Called as unlzsa1.asm is:
;
;   mov si, title + 4       ; the packed bytes, after the block's width and height words
;   mov di, buffer          ; ES:DI: where the unpacked bytes go (within one segment)
;   call unlzsa1fast
;
; On return SI is past the packed data and DI past the bytes written. AX, BX, CX and DX are
; destroyed, the other registers kept (BP and DS as they were); the direction flag must be
; clear.

unlzsa1fast:
        push bp
        xor ch, ch
.token: lodsb
        mov dl, al              ; DL: the token
        and al, 70h
        jz .offset              ; no literals
        cmp al, 70h
        je .moreLiterals
        mov cl, 4
        shr al, cl
        mov cl, al
        rep movsb
        jmp short .offset
.moreLiterals:
        lodsb                   ; 7 and more
        xor ah, ah
        add ax, 7
        cmp ax, 256
        jb .copyLiterals
        je .wordLiterals        ; 249: a 16-bit count
        lodsb                   ; 250: 256 and a byte
        mov ah, 1
        jmp short .copyLiterals
.wordLiterals:
        lodsw
.copyLiterals:
        mov cx, ax
        shr cx, 1
        rep movsw
        adc cx, cx
        rep movsb
.offset:
        lodsb                   ; the offset's low byte
        mov ah, 0FFh            ; and its high byte, where O is set
        test dl, dl
        jns .near
        mov ah, [si]
        inc si
.near:  mov bp, ax              ; the offset, back from DI
        mov al, dl
        and ax, 0Fh
        cmp al, 0Fh
        je .moreMatch
        add al, 3
        mov cx, ax
        jmp short .copyMatch
.moreMatch:
        lodsb                   ; 18 and more
        xor ah, ah
        add ax, 18
        cmp ax, 256
        jb .matchLength
        je .wordMatch           ; 238: a 16-bit length
        lodsb                   ; 239: 256 and a byte
        mov ah, 1
        jmp short .matchLength
.wordMatch:
        lodsw
        test ax, ax
        jz .end                 ; a length of 0: the end
.matchLength:
        mov cx, ax
.copyMatch:
        mov bx, si
        mov si, di
        add si, bp
        cmp bp, -1
        je .fill                ; one byte back: a run of it
        push ds
        mov ax, es
        mov ds, ax
        shr cx, 1               ; two bytes back or more: words may be copied
        rep movsw
        adc cx, cx
        rep movsb
        pop ds
        mov si, bx
        jmp .token
.fill:  mov al, [es:si]
        rep stosb
        mov si, bx
        jmp .token
.end:   pop bp
        ret
