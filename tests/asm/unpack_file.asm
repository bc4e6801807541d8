; The tests' unpacking program, a DOS .COM: reads PACKED.BIN (the unpacked size as a 32-bit
; word, then the packed bytes) into the segment after the program's, unpacks it with UNPACK
; (the routine of the file UNPACKER) into the segment after that, and writes what came out to
; OUT.BIN (as many bytes as the size says) and where SI and DI ended to END.BIN.
        org 100h
        cld
        mov ax, cs
        add ax, 1000h
        mov [packed], ax
        add ax, 1000h
        mov [unpacked], ax
        mov ax, 3D00h           ; PACKED.BIN, read whole
        mov dx, in_name
        int 21h
        jc .quit
        mov bx, ax
        push ds
        mov ds, [packed]
        xor dx, dx
        mov cx, 0FFFFh
        mov ah, 3Fh
        int 21h
        pop ds
        mov ah, 3Eh
        int 21h
        push ds
        mov es, [unpacked]
        mov ds, [packed]
        mov si, 4
        xor di, di
        call UNPACK
        pop ds
        mov [end_si], si
        mov [end_di], di
        mov ah, 3Ch             ; OUT.BIN: the size's bytes, in two halves of at most 32 KiB
        xor cx, cx
        mov dx, out_name
        int 21h
        jc .quit
        mov bx, ax
        push ds
        mov ds, [packed]
        mov ax, [0]
        mov dx, [2]
        pop ds
        mov [size], ax
        mov [size + 2], dx
        xor bp, bp              ; the half's start
.half:  mov cx, 8000h
        mov ax, [size]
        mov dx, [size + 2]
        sub ax, bp
        sbb dx, 0
        jnz .write              ; 64 KiB: this half whole
        cmp ax, cx
        jae .write
        mov cx, ax
.write: push ds
        mov ds, [unpacked]
        mov dx, bp
        mov ah, 40h
        int 21h
        pop ds
        add bp, 8000h
        jz .closed              ; both halves written
        mov ax, [size]
        mov dx, [size + 2]
        test dx, dx
        jnz .half
        cmp ax, bp
        ja .half
.closed:
        mov ah, 3Eh
        int 21h
        mov ah, 3Ch             ; END.BIN: SI and DI
        xor cx, cx
        mov dx, end_name
        int 21h
        jc .quit
        mov bx, ax
        mov dx, end_si
        mov cx, 4
        mov ah, 40h
        int 21h
        mov ah, 3Eh
        int 21h
.quit:  mov ax, 4C00h
        int 21h

in_name  db "PACKED.BIN", 0
out_name db "OUT.BIN", 0
end_name db "END.BIN", 0
packed   dw 0
unpacked dw 0
size     dw 0, 0
end_si   dw 0
end_di   dw 0

%include UNPACKER
