; The tests' scrolling program, a DOS .COM: the patterned screen of screens.mac (Mode X with
; MODEX), then the map LABEL_map (from INCLUDE; words with WORDS) drawn by draw-map.asm
; (draw_map_modex with MODEX) scrolled to SCROLL_X (pixels) and SCROLL_Y (rows of tiles), in
; the window VIEW (x, y, width, height) where given; then the screen written to DUMP.BIN.

%include "screens.mac"

        org 100h
        patterned_screen
        mov word [map_tiles], LABEL
        mov word [map_cells], LABEL %+ _map
        mov word [map_width], LABEL %+ _map_width
%ifdef WORDS
        mov byte [map_words], 1
%endif
        mov word [tile_width], LABEL %+ _width
        mov word [tile_height], LABEL %+ _height
        mov word [scroll_x], SCROLL_X
        mov word [scroll_y], SCROLL_Y
%ifdef VIEW
        copy_words view, view_x, 4
%endif
%ifdef MODEX
        call draw_map_modex
%else
        call draw_map
%endif
        write_screen_and_exit

%include "draw-map.asm"
%ifdef VIEW
view    dw VIEW
%endif
%include INCLUDE
