#!/usr/bin/env python3
"""Draws examples/arrow.tga: a 16x16 mouse pointer, a white outline filled with an 11-step
gradient, on black, as an uncompressed 24-bit TGA stored bottom-up."""
import struct
from pathlib import Path

SHAPE = [
    "X               ",
    "XX              ",
    "X.X             ",
    "X..X            ",
    "X...X           ",
    "X....X          ",
    "X.....X         ",
    "X......X        ",
    "X.......X       ",
    "X........X      ",
    "X.....XXXXX     ",
    "X..X..X         ",
    "X.X X..X        ",
    "XX  X..X        ",
    "X    X..X       ",
    "      XX        ",
]

# Eleven fill colours from deep blue to orange, one per band of rows.
GRADIENT = [(40 + 20 * i, 60 + 12 * i, 230 - 20 * i) for i in range(11)]
WHITE = (252, 252, 252)


def colour(x, y):
    mark = SHAPE[y][x]
    if mark == "X":
        return WHITE
    if mark == ".":
        return GRADIENT[min(y - 2, 10)]
    return (0, 0, 0)


def main():
    width = height = 16
    header = bytes([0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0]) + struct.pack("<HHBB", width, height, 24, 0)
    pixels = bytearray()
    for y in reversed(range(height)):  # descriptor 0: the bottom row is stored first
        for x in range(width):
            r, g, b = colour(x, y)
            pixels += bytes([b, g, r])
    Path(__file__).with_name("arrow.tga").write_bytes(header + pixels)


if __name__ == "__main__":
    main()
