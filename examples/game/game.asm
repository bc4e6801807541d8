; The game's program, as far as the build needs one: the sprites' sizes and pixels from
; build/ (the palette, game.pal, is the 768-byte VGA file the game loads at run time).
        org 100h
        mov ax, 13h             ; mode 13h
        int 10h
        mov si, [ball_sheet + 2] ; frame 1 of the sheet
        mov cx, [si]            ; its width
        mov ax, 3               ; back to text mode
        int 10h
        ret

        %include "build/ship.inc"
        %include "build/rock.inc"
        %include "build/ball_sheet.inc"
