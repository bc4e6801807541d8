#!/usr/bin/env python3
"""Draws the example game's art as small PNG files: art/ground.png, the lower half of the
screen (320x100: hills, grass and a path), levels/sky.png, the upper half as a level of
16x20 tiles (sky and clouds), and sheets/walker.png, a 16x16 walker in four
frames side by side (64x16, transparent around him). Plain Python: zlib for the image data.
Run from anywhere; the files land beside this script."""
import struct
import zlib
from pathlib import Path

HERE = Path(__file__).resolve().parent

SKY = (92, 148, 252)
HILL = (56, 140, 60)
HILL_DARK = (36, 104, 44)
GRASS = (76, 180, 64)
PATH = (188, 152, 96)
PATH_DARK = (148, 112, 68)
STONE = (132, 132, 140)


CLOUD = (248, 248, 248)
CLOUD_SHADE = (204, 216, 240)


def png(path, width, height, rows, alpha):
    """Writes 8-bit RGB (or RGBA where `alpha`) rows, each a list of colour tuples."""
    raw = bytearray()
    for row in rows:
        raw.append(0)  # no filter
        for pixel in row:
            raw.extend(pixel if alpha else pixel[:3])

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", width, height, 8, 6 if alpha else 2, 0, 0, 0)
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                     chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def ground():
    """The lower half of the screen: sky at the top (the game fills the upper half with the
    colour of this picture's first pixel), two rows of hills, grass, a path at rows 64-79."""
    rows = []
    for y in range(100):
        row = []
        for x in range(320):
            far = 30 - abs((x * 7) % 160 - 80) // 4      # the far hills' top, 10 to 30
            near = 46 - abs((x * 3 + 40) % 128 - 64) // 5  # the near hills' top, 34 to 46
            if y < far:
                colour = SKY
            elif y < near:
                colour = HILL_DARK
            elif y < 60:
                colour = HILL if y < 54 else GRASS
            elif 64 <= y < 80:
                colour = PATH_DARK if (x * 5 + y * 3) % 23 == 0 else PATH
            elif y >= 92 and (x // 8 + y // 4) % 5 == 0:
                colour = STONE
            else:
                colour = GRASS
            row.append(colour)
        rows.append(row)
    png(HERE / "art" / "ground.png", 320, 100, rows, False)


def cloud(kind, x, y):
    """A pixel of a 16x20 cloud tile: its left end (L), its middle (M) or its right end (R),
    the right end the left mirrored; the cloud's shaded underside in its last rows."""
    if kind == "R":
        kind, x = "L", 15 - x
    if kind == "L":
        inside = (15 - x) ** 2 * 36 + (y - 12) ** 2 * 225 <= 225 * 36
    else:
        inside = 6 - 2 * ((x // 4) % 2) <= y < 18
    if not inside:
        return SKY
    return CLOUD_SHADE if y >= 15 else CLOUD


SKY_CLOUDS = [  # the sky's cells (20 across, 5 down) that hold clouds, by kind
    "....................",
    "..LMR...............",
    "..........LMMR......",
    "................LR..",
    "....................",
]


def sky():
    """The upper half of the screen as a level of 16x20 tiles (the game cuts it with --tiles
    and draws it from its tiles and map): sky, and clouds whose right ends are their left ends
    mirrored."""
    rows = []
    for y in range(100):
        row = []
        for x in range(320):
            kind = SKY_CLOUDS[y // 20][x // 16]
            row.append(SKY if kind == "." else cloud(kind, x % 16, y % 20))
        rows.append(row)
    png(HERE / "levels" / "sky.png", 320, 100, rows, False)


WALKER = [
    # Four frames of 16x16: H hair, F face, S shirt, P trousers, B boots, . transparent.
    [
        "......HHHH......",
        ".....HHHHHH.....",
        ".....HFFFFH.....",
        ".....FFFFFF.....",
        "......FFFF......",
        ".....SSSSSS.....",
        "....SSSSSSSS....",
        "....SFSSSSFS....",
        "....FFSSSSFF....",
        ".....SSSSSS.....",
        ".....PPPPPP.....",
        ".....PPP.PPP....",
        "....PPP...PPP...",
        "....PP.....PP...",
        "...BBB.....BBB..",
        "...BBB......BBB.",
    ],
    [
        "......HHHH......",
        ".....HHHHHH.....",
        ".....HFFFFH.....",
        ".....FFFFFF.....",
        "......FFFF......",
        ".....SSSSSS.....",
        "....SSSSSSSS....",
        "....SSSSSSFS....",
        "....SSSSSSFF....",
        ".....SSSSSS.....",
        ".....PPPPPP.....",
        "......PPPP......",
        "......PPPP......",
        "......PPP.......",
        "......BBBB......",
        "......BBBB......",
    ],
    [
        "......HHHH......",
        ".....HHHHHH.....",
        ".....HFFFFH.....",
        ".....FFFFFF.....",
        "......FFFF......",
        ".....SSSSSS.....",
        "....SSSSSSSS....",
        "....SFSSSSFS....",
        "....FFSSSSFF....",
        ".....SSSSSS.....",
        ".....PPPPPP.....",
        "....PPP.PPP.....",
        "...PPP...PPP....",
        "...PP.....PP....",
        "..BBB.....BBB...",
        ".BBB......BBB...",
    ],
    [
        "......HHHH......",
        ".....HHHHHH.....",
        ".....HFFFFH.....",
        ".....FFFFFF.....",
        "......FFFF......",
        ".....SSSSSS.....",
        "....SSSSSSSS....",
        "....SFSSSSSS....",
        "....FFSSSSSS....",
        ".....SSSSSS.....",
        ".....PPPPPP.....",
        "......PPPP......",
        "......PPPP......",
        ".......PPP......",
        "......BBBB......",
        "......BBBB......",
    ],
]

COLOURS = {
    ".": (0, 0, 0, 0),
    "H": (120, 64, 24, 255),
    "F": (244, 196, 148, 255),
    "S": (216, 40, 40, 255),
    "P": (40, 56, 160, 255),
    "B": (72, 40, 24, 255),
}


def walker():
    rows = []
    for y in range(16):
        rows.append([COLOURS[WALKER[frame][y][x]] for frame in range(4) for x in range(16)])
    png(HERE / "sheets" / "walker.png", 64, 16, rows, True)


if __name__ == "__main__":
    ground()
    sky()
    walker()
