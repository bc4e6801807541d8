; The game's scene, built by the Makefile beside it: mode 13h, the palette loaded from
; GAME.PAL at run time, the sky (build/sky.inc: tiles of 16x20 and their map) drawn by
; draw-map.asm, the ground (build/ground.inc, 320x100) in the lower half, and the walker of
; build/walker.inc (four 16x16 frames) walking along the path, a frame every fourth step,
; two pixels a step, one step a screen refresh. Then it waits for a key and returns to text
; mode; where WHEN_SHOWN names a macro, that runs in place of the wait (the tests write the
; screen to a file so, through tests/asm/dump_game.asm). For NASM (nasm -f bin).
;
; The includes hold no palette block (--no-palette): every picture is numbered by game.pal,
; and a pixel numbered 0 is transparent.

WALK_Y  equ 160                 ; the walker's top row on the screen, on the path
STEPS   equ 80                  ; how far he walks

        org 100h
start:  mov ax, 13h
        int 10h
        call load_palette
        mov ax, 0A000h
        mov es, ax
        cld
        mov word [map_tiles], sky  ; the sky: rows 0 to 99, the level's tiles and map
        mov word [map_cells], sky_map
        mov word [map_width], 320 / 16
        mov byte [map_words], 1
        mov word [tile_width], 16
        mov word [tile_height], 20
        mov word [view_height], 100
        call draw_map
        mov di, 320 * 100
        mov si, ground + 4      ; the ground: rows 100 to 199
        mov cx, 320 * 100 / 2
        rep movsw

        xor bp, bp              ; the step
.step:  call wait_refresh
        mov bx, bp
        shl bx, 1
        add bx, 20 - 2          ; where he stood: his square gets its ground back
        call restore
        add bx, 2               ; x = 20 + 2 x step
        mov di, WALK_Y * 320
        add di, bx
        mov si, bp              ; frame (step / 4) mod 4
        shr si, 1
        and si, 6
        mov si, [walker + si]
        call draw
        inc bp
        cmp bp, STEPS
        jb .step

%ifdef WHEN_SHOWN
        WHEN_SHOWN
%else
        xor ah, ah              ; wait for a key
        int 16h
%endif
        mov ax, 3               ; back to text mode
        int 10h
        ret

; Reads GAME.PAL (a raw VGA palette: three 6-bit values an entry, at most 256 entries) into
; the DAC from entry 0; where it cannot be read, the DAC is left as the BIOS set it.
load_palette:
        mov ax, 3D00h           ; open for reading
        mov dx, palette_name
        int 21h
        jc .done
        mov bx, ax
        mov ah, 3Fh             ; read up to 768 bytes
        mov cx, 768
        mov dx, dac
        int 21h
        mov cx, 0
        jc .close
        mov cx, ax              ; the bytes read
.close: mov ah, 3Eh
        int 21h
        jcxz .done
        mov dx, 3C8h
        xor al, al
        out dx, al
        inc dx
        mov si, dac
.entry: lodsb
        out dx, al
        loop .entry
.done:  ret

; Waits for the start of the next vertical retrace.
wait_refresh:
        mov dx, 3DAh
.out:   in al, dx
        test al, 8
        jnz .out
.in:    in al, dx
        test al, 8
        jz .in
        ret

; Puts the ground back under the 16x16 square at x = BX on row WALK_Y (BX kept).
restore:
        lea si, [ground + 4 + (WALK_Y - 100) * 320 + bx]
        lea di, [WALK_Y * 320 + bx]
        mov dx, 16
.row:   mov cx, 8
        rep movsw
        add si, 320 - 16
        add di, 320 - 16
        dec dx
        jnz .row
        ret

; Draws the frame at DS:SI (its width and height words, then its rows) at ES:DI, leaving
; the pixels numbered 0 as they are.
draw:   lodsw
        mov dx, ax              ; width
        lodsw
        mov cx, ax              ; height
.row:   push cx
        push di
        mov cx, dx
.pixel: lodsb
        test al, al
        jz .skip
        mov [es:di], al
.skip:  inc di
        loop .pixel
        pop di
        pop cx
        add di, 320
        loop .row
        ret

palette_name db "GAME.PAL", 0

        %include "draw-map.asm"

        %include "build/ground.inc"
        %include "build/walker.inc"
        %include "build/sky.inc"

dac:                            ; 768 bytes past the program, for the palette read
