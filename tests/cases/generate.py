#!/usr/bin/env python3
"""Writes the golden cases: NAME.tga, optional NAME.args, and the expected NAME.inc (or
NAME.out for a refused input), plus NAME.err for expected warnings. A palette mode's case
also has its palette file, NAME.pal (JASC-PAL) or NAME.gpl (GIMP), named in its arguments.

The expected include files come from the straightforward model below, written from the
format's description and independent of the C++ code; the worked example is a literal.
Run it again after changing a case: python3 tests/cases/generate.py

This script owns the folder: it first deletes every .tga, .png, .args, .inc, .out, .err, .pal
and .gpl file here, then writes all the cases anew. Add a case by adding it below, never by hand.
"""
import random
import struct
import zlib
from pathlib import Path

HERE = Path(__file__).resolve().parent


def tga(width, height, stored_rgb, descriptor=0, image_type=2, bits=24, body=None, id_field=b""):
    header = bytes([len(id_field), 0, image_type, 0, 0, 0, 0, 0, 0, 0, 0, 0])
    header += struct.pack("<HHBB", width, height, bits, descriptor)
    if body is None:
        body = b"".join(bytes([c & 255, (c >> 8) & 255, c >> 16]) for c in stored_rgb)
    return header + id_field + body


def png(width, height, rows_rgb, interlaced=False):
    """An 8-bit RGB PNG of rows of 0xRRGGBB, top row first (not interlaced)."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(
            ">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + b"".join(bytes([c >> 16, (c >> 8) & 255, c & 255]) for c in row)
                   for row in rows_rgb)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def output_order(width, height, stored, descriptor):
    rows = [stored[r * width:(r + 1) * width] for r in range(height)]
    if not descriptor & 0x20:
        rows.reverse()
    if descriptor & 0x10:
        rows = [list(reversed(r)) for r in rows]
    return rows


def include(base, width, height, stored, descriptor=0, offset=1):
    """The include file for pixels given in stored order as 0xRRGGBB (black = 0), and its
    warnings; or None and the message of an input refused because its numbers pass 255."""
    colours = len(set(stored) - {0})
    if colours and offset + colours - 1 > 255:
        return None, ("The picture has %d colours, numbered %d to %d, but a byte holds numbers"
                      " up to 255: reduce them with --colours=%d, or map them onto a palette"
                      " with --palette=FILE --nearest"
                      % (colours, offset, offset + colours - 1, min(255, 256 - offset)))
    found = []
    seen = set()
    for c in stored:
        if c and c not in seen and len(found) < 999:
            seen.add(c)
            found.append(c)
    palette = sorted(found) if len(found) > 2 else found
    position = {c: i for i, c in enumerate(palette)}
    lines = ["; number of colours detected: %d" % len(found), ""]
    label = base + "palette"
    colour_lines = []
    for i, c in enumerate(palette):
        channels = ",".join("0%02xh" % (((c >> s) & 255) >> 2) for s in (16, 8, 0))
        colour_lines.append(" db %s ; %d" % (channels, offset + i))
    if len(found) in (0, 255):
        lines.append(label + " db 0,0,0")
        lines += colour_lines
    else:
        lines.append(label + colour_lines[0])
        lines += colour_lines[1:]
    lines.append("")
    lines.append("%s dw %d,%d ; x,y size of icon" % (base, width, height))
    if width and height:
        for y, row in enumerate(output_order(width, height, stored, descriptor)):
            line = " db "
            for x, c in enumerate(row):
                if c == 0:
                    value = 0
                else:
                    value = offset + position[c]
                line += str(value)
                if x == width - 1:
                    break
                if len(line) >= 240:
                    lines.append(line)
                    line = " db "
                else:
                    line += ","
            lines.append(line)
    text = "".join(line + "\r\n" for line in lines)
    warnings = ""
    if not is_assembler_name(base):
        warnings += ("morvidex: warning: the label '%s' is not an assembler name (letters, digits"
                     " and _, not starting with a digit, not a register, instruction or"
                     " directive), so the include will not assemble; name the labels with"
                     " --label=NAME\n" % base)
    first_with_vga = {}
    fused = []
    for c in palette:
        vga = c & 0xFCFCFC
        if vga in first_with_vga:
            fused.append((first_with_vga[vga], c))
        else:
            first_with_vga[vga] = c
    if fused:
        first, second = fused[0]
        rows = output_order(width, height, stored, descriptor)
        at = next((x, y) for y, row in enumerate(rows) for x, c in enumerate(row) if c == second)
        warnings += ("morvidex: warning: %d palette entr%s the VGA colour of an earlier entry;"
                     " the first: #%06X and #%06X both give %s, the second first at x %d, y %d\n"
                     % (len(fused), "y has" if len(fused) == 1 else "ies have", first, second,
                        ",".join("0%02xh" % (((first >> s) & 255) >> 2) for s in (16, 8, 0)),
                        at[0], at[1]))
    return text.encode("latin-1"), warnings


def six(c):
    """A colour's 6-bit DAC levels."""
    return tuple(((c >> s) & 255) >> 2 for s in (16, 8, 0))


def palette_include(base, width, height, stored, entries, first, descriptor=0, key=None,
                    transparent_number=0, nearest=False, palette_name="", skip=None):
    """The include of a palette mode: pixels given as 0xRRGGBB numbered by `entries` (6-bit
    triples, entry k written first + k, a colour finding its first entry; entry `skip`, a
    placeholder, is never found); pixels of the colour `key` are transparent. Returns the text
    and the warnings, or None and the message of a refused input."""
    entry_of = {}
    for k, entry in enumerate(entries):
        if k != skip:
            entry_of.setdefault(entry, k)
    used = set()
    near_pixels, worst = 0, 0
    rows = []
    for y, row in enumerate(output_order(width, height, stored, descriptor)):
        values = []
        for x, c in enumerate(row):
            if key is not None and c == key:
                values.append(transparent_number)
                continue
            k = entry_of.get(six(c))
            if k is None and not nearest:
                return None, ("colour %d,%d,%d at x %d, y %d of %s.tga is not in the palette %s"
                              % (c >> 16, (c >> 8) & 255, c & 255, x, y, base, palette_name))
            if k is None:
                distances = [(sum((a - b) ** 2 for a, b in zip(six(c), e)), i)
                             for i, e in enumerate(entries) if i != skip]
                distance, k = min(distances)
                entry_of[six(c)] = k
                worst = max(worst, distance)
            if nearest and six(c) not in {e for i, e in enumerate(entries) if i != skip}:
                near_pixels += 1
            used.add(k)
            values.append(first + k)
        rows.append(values)
    lines = ["; number of colours detected: %d" % len(used), ""]
    colour_lines = [" db %s ; %d" % (",".join("0%02xh" % v for v in e), first + k)
                    for k, e in enumerate(entries)]
    lines.append(base + "palette" + colour_lines[0])
    lines += colour_lines[1:]
    lines.append("")
    lines.append("%s dw %d,%d ; x,y size of icon" % (base, width, height))
    for values in rows:
        lines.append(" db " + ",".join(str(v) for v in values))  # short rows: no line breaks
    warnings = ""
    if near_pixels:
        warnings = ("morvidex: warning: %d pixel(s) have colours not in the palette %s and take"
                    " the nearest entry; the worst is %d away (squared distance of the 6-bit"
                    " values)\n" % (near_pixels, palette_name, worst))
    return "".join(line + "\r\n" for line in lines).encode("latin-1"), warnings


def shared_entries(stored, offset, key=None, transparent_index=None):
    """The palette --shared-palette builds from one input: black, then its distinct non-black
    6-bit colours (sorted when more than two), numbered from offset - 1; a placeholder entry
    keeps the transparent number free. Returns the entries, the first number and the
    placeholder's entry (or None)."""
    colours = []
    for c in stored:
        if c and c != key and six(c) != (0, 0, 0) and six(c) not in colours:
            colours.append(six(c))
    if len(colours) > 2:
        colours.sort()
    first = offset - 1
    entries, placeholder = [(0, 0, 0)], None
    for colour in colours:
        if transparent_index is not None and first + len(entries) == transparent_index:
            placeholder = len(entries)
            entries.append((0, 0, 0))
        entries.append(colour)
    return entries, first, placeholder


def jasc(colours):
    return "JASC-PAL\r\n0100\r\n%d\r\n" % len(colours) + "".join(
        "%d %d %d\r\n" % (c >> 16, (c >> 8) & 255, c & 255) for c in colours)


def gimp(colours):
    return "GIMP Palette\nName: case\nColumns: 4\n#\n" + "".join(
        "%3d %3d %3d\tcolour\n" % (c >> 16, (c >> 8) & 255, c & 255) for c in colours)


def palette_case(name, width, height, stored, args, palette=None, palette_file=None, offset=0,
                 descriptor=0, key=None, transparent_number=0, nearest=False, shared=None):
    """A case of a palette mode: `palette` (0xRRGGBB entries) written as `palette_file`, or
    `shared` = (offset, transparent index) for --shared-palette."""
    assert len(name) <= 8
    (HERE / (name + ".tga")).write_bytes(tga(width, height, stored, descriptor))
    (HERE / (name + ".args")).write_text(" ".join(args) + "\n")
    skip = None
    if shared is not None:
        entries, first, skip = shared_entries(stored, shared[0], key, shared[1])
    else:
        text = jasc(palette) if palette_file.endswith(".pal") else gimp(palette)
        (HERE / palette_file).write_bytes(text.encode("latin-1"))
        entries, first = [six(c) for c in palette], offset
    text, warnings = palette_include(name, width, height, stored, entries, first, descriptor,
                                     key, transparent_number, nearest, palette_file, skip)
    if text is None:
        (HERE / (name + ".out")).write_text(warnings)
        return
    (HERE / (name + ".inc")).write_bytes(text)
    if warnings:
        (HERE / (name + ".err")).write_text(warnings)


# Instructions, registers and directives among the names a case could have: enough for the
# model to say which case names need the label warning.
RESERVED = {"test", "mov", "ax", "db", "dw", "add", "and", "or", "not", "out", "in", "int",
            "cmp", "end", "org", "equ", "byte", "word", "size", "length", "width", "str"}


def is_assembler_name(name):
    return (name != "" and not name[0].isdigit() and name.lower() not in RESERVED
            and all(ch.isascii() and (ch.isalnum() or ch == "_") for ch in name))


def distinct_colours(count, rng):
    colours = set()
    while len(colours) < count:
        colours.add(rng.randrange(1, 1 << 24))
    result = list(colours)
    rng.shuffle(result)
    return result


def case(name, width, height, stored, descriptor=0, args=(), offset=1, data=None):
    assert len(name) <= 8, "the base name is the whole case name"
    (HERE / (name + ".tga")).write_bytes(data or tga(width, height, stored, descriptor))
    if args:
        (HERE / (name + ".args")).write_text(" ".join(args) + "\n")
    text, warnings = include(name, width, height, stored, descriptor, offset)
    if text is None:
        (HERE / (name + ".out")).write_text(warnings)
        return
    (HERE / (name + ".inc")).write_bytes(text)
    if warnings:
        (HERE / (name + ".err")).write_text(warnings)


def main():
    for old in HERE.iterdir():
        if old.suffix in (".tga", ".png", ".args", ".inc", ".out", ".err", ".pal", ".gpl"):
            old.unlink()
    rng = random.Random(1)
    blue, red = 0x0000FF, 0xFF0000

    # The worked example, expected output written out by hand.
    (HERE / "test.tga").write_bytes(tga(2, 2, [0, blue, red, blue]))
    (HERE / "test.inc").write_bytes(
        b"; number of colours detected: 2\r\n\r\n"
        b"testpalette db 000h,000h,03fh ; 1\r\n db 03fh,000h,000h ; 2\r\n\r\n"
        b"test dw 2,2 ; x,y size of icon\r\n db 2,1\r\n db 0,1\r\n")
    # "test" is an instruction: the include is right, and will not assemble under that label.
    (HERE / "test.err").write_text(include("test", 2, 2, [0, blue, red, blue])[1])

    for count in (254, 255):
        colours = distinct_colours(count, rng)
        stored = colours + [0] * (16 * 16 - count)
        rng.shuffle(stored)
        case("pal%d" % count, 16, 16, stored)

    three = [0x102030, 0, 0x405060, 0x708090, 0x102030, 0]
    case("offset0", 3, 2, three, args=("-a0",), offset=0)
    case("topdown", 3, 2, three, descriptor=0x20)

    # 117 one-digit values and one two-digit value: the line reaches 240 at the row's end.
    ten = sorted(distinct_colours(10, rng))  # ten[9] gets the only two-digit value
    row = [ten[i % 9] for i in range(117)] + [ten[9]]
    case("limit240", 118, 3, row * 3)
    # One-digit values: a line holds 119 of them (241 characters).
    case("onedigit", 300, 2, [ten[i % 9] for i in range(600)])
    # Three-digit values (offset 100): a line holds 60 of them (243 characters).
    case("threedig", 130, 2, [ten[i % 10] for i in range(260)], args=("-a100",), offset=100)

    case("onerow", 500, 1, [rng.choice(ten + [0]) for _ in range(500)])
    case("black", 4, 3, [0] * 12)
    case("nopixels", 0, 5, [])
    # Numbers above 255 do not fit a byte: such an input is refused. 255 colours fit from 1,
    # 256 from 0 and 254 from 2; a large offset leaves fewer, and a full table (over 999
    # colours) is counted whole.
    case("oversize", 5, 2, ten, args=("-a250",), offset=250)
    many = distinct_colours(1003, rng)
    stored = many + many[:20]
    rng.shuffle(stored)
    case("overfull", 51, 20, stored[:1020])

    # A PNG gives the include of the TGA of the same pixels (stored top-down here).
    rows = [[rng.choice(ten[:5] + [0]) for _ in range(9)] for _ in range(4)]
    stored = [c for row in rows for c in row]
    (HERE / "pngrgb.png").write_bytes(png(9, 4, rows))
    text, warnings = include("pngrgb", 9, 4, stored, descriptor=0x20)
    (HERE / "pngrgb.inc").write_bytes(text)
    assert not warnings

    # Palette modes. A given palette: entry k is written k, a colour takes its first entry (252
    # and 253 both give 63), black is an ordinary entry, the header counts the entries used.
    given = [0x000000, 0xFC0000, 0x00FC00, 0x0000FC, 0xFC0000, 0xFFFFFF]
    picture = [0xFC0000, 0, 0x00FC00, 0xFD0101, 0x0000FC, 0xFC0000, 0, 0, 0x00FF00, 0, 0, 0]
    palette_case("palgiven", 4, 3, picture, ("--palette=palgiven.pal",), given, "palgiven.pal")
    # With --nearest and an offset, from a GIMP palette: colours not in it take the nearest
    # entry, the lowest on a tie (0x808080 lies as near the light grey entry as the dark one).
    near = [0x000000, 0x404040, 0xC0C0C0, 0xFC0000]
    picture = [0x404040, 0x800000, 0x808080, 0x000000, 0xF00000,
               0xFF0000, 0x101010, 0x404040, 0xC0C0C0, 0x808080]
    palette_case("palnear", 5, 2, picture, ("-a16", "--palette=palnear.gpl", "--nearest"), near,
                 "palnear.gpl", offset=16, descriptor=0x20, nearest=True)
    # A colour not in the palette refuses the input, naming the first such pixel in output
    # order (the bottom stored row comes first).
    palette_case("palmiss", 3, 2, [0xFC0000, 0x00FC00, 0, 0xFC0000, 0x123456, 0x00FC00],
                 ("--palette=palmiss.pal",), [0, 0xFC0000, 0x00FC00], "palmiss.pal")
    # A transparent key colour takes the transparent number, and counts as no entry.
    palette_case("paltrans", 4, 2, [0xFF00FF, 0xFC0000, 0xFF00FF, 0, 0x00FC00, 0xFF00FF, 0, 0],
                 ("--palette=paltrans.pal", "--transparent=FF00FF", "--transparent-index=7"),
                 [0, 0xFC0000, 0x00FC00], "paltrans.pal", key=0xFF00FF, transparent_number=7)
    # One input's shared palette: black one below the offset, the colours sorted after it, a
    # placeholder entry keeping the transparent number 3 free.
    palette_case("palshare", 6, 2,
                 [0x00FC00, 0xFC0000, 0, 0x0000FC, 0xFF00FF, 0x808080,
                  0xFC0000, 0xFF00FF, 0x0000FC, 0, 0x00FC00, 0xFFFFFF],
                 ("-a2", "--shared-palette", "--transparent=FF00FF", "--transparent-index=3"),
                 key=0xFF00FF, transparent_number=3, shared=(2, 3))

    # A refused input.
    (HERE / "cut.tga").write_bytes(tga(4, 4, [red] * 16)[:40])
    (HERE / "cut.out").write_bytes(b"Input file is truncated!")

    # The edges of the numbers a byte holds (after the cases above, which keep their colours).
    for count, offset in ((256, 0), (257, 0), (254, 2), (255, 2)):
        stored = distinct_colours(count, rng) + [0] * 3
        rng.shuffle(stored)
        case("c%da%d" % (count, offset), count + 3, 1, stored, args=("-a%d" % offset,),
             offset=offset)


if __name__ == "__main__":
    main()
