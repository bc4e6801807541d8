"""Decodes files other programs wrote with Pillow, a decoder independent of morvidex's, and
says of each whether it holds the pixels of the picture it was made from; netpbm, then
ImageMagick, where Pillow does not read a file or reads it wrongly (Pillow 9 misreads the last
pixel of RLE4 rows of an odd width, reads no 4-bit PCX, no PCX of lines stored without runs and
no BMP of a V3 header; netpbm reads neither of the last two rightly).

Reads lines "SOURCE WRITTEN [FIELDS]" on standard input, FIELDS the bits each of red, green and
blue keeps in the file (565: a 16-bit BMP; the colours are compared at those bits, as decoders
widen fields differently), and prints "WRITTEN KIND" for each, where KIND is one of:
  kept          indexed, each pixel the number it has in the source (itself indexed)
  renumbered    indexed, the source's colours under other numbers
  truecolour    the source's colours, no palette
  grey          the source's colours, in a mode that hides the palette (1 bit, grey)
  netpbm        the source's colours as netpbm reads them (Pillow cannot tell)
  ImageMagick   the source's colours as ImageMagick reads them (nor netpbm)
  other-pixels  none reads the source's colours: the program did not keep them
  unread        no decoder reads the file
An indexed file is also saved as WRITTEN.pillow.png: its numbers and palette as Pillow reads
them, for morvidex to read beside the file itself.
"""
import subprocess
import sys

from PIL import Image


def netpbm_pixels(path):
    """The file's pixels as (r, g, b) through netpbm's reader for its kind, or None."""
    tool = {"bmp": "bmptopnm", "pcx": "pcxtoppm", "gif": "giftopnm"}[path.rsplit(".", 1)[1]]
    run = subprocess.run([tool, path], capture_output=True, check=False)
    if run.returncode != 0:
        return None
    data, at, fields = run.stdout, 0, []
    while len(fields) < 4:  # magic, width, height, largest sample: then one byte of space
        while data[at:at + 1].isspace():
            at += 1
        start = at
        while data[at:at + 1] and not data[at:at + 1].isspace():
            at += 1
        fields.append(data[start:at])
    body, count, top = data[at + 1:], int(fields[1]) * int(fields[2]), int(fields[3])
    if fields[0] == b"P5":
        return [(v * 255 // top,) * 3 for v in body[:count]]
    return [tuple(v * 255 // top for v in body[3 * k:3 * k + 3]) for k in range(count)]


def magick_pixels(path):
    """The file's pixels as (r, g, b) through ImageMagick, or None."""
    run = subprocess.run(["/usr/bin/convert-im6.q16", path, "-depth", "8", "rgb:-"],
                         capture_output=True, check=False)
    if run.returncode != 0:
        return None
    data = run.stdout
    return [tuple(data[k:k + 3]) for k in range(0, len(data), 3)]


def kept_bits(pixels, fields):
    """The pixels with each channel cut to the bits of its field."""
    if pixels is None:
        return None
    return [tuple(v >> (8 - int(bits)) for v, bits in zip(p, fields)) for p in pixels]


def kind(source_path, written_path, fields="888"):
    source = Image.open(source_path)
    wanted = kept_bits(list(source.convert("RGB").getdata()), fields)
    try:
        written = Image.open(written_path)
        written.load()
        pixels = list(written.convert("RGB").getdata())
    except (OSError, ValueError):
        written, pixels = None, None
    with open(written_path, "rb") as file:
        head = file.read(3)
    if written_path.endswith(".pcx") and head[2:3] == b"\0":
        written, pixels = None, None  # Pillow reads stored lines as runs, rightly or not
    if kept_bits(pixels, fields) != wanted:
        if kept_bits(netpbm_pixels(written_path), fields) == wanted:
            return "netpbm"
        if kept_bits(magick_pixels(written_path), fields) == wanted:
            return "ImageMagick"
        return "unread" if written is None else "other-pixels"
    if written.mode != "P":
        return "grey" if written.mode in ("1", "L") else "truecolour"
    written.save(written_path + ".pillow.png")
    if source.mode == "P" and list(source.getdata()) == list(written.getdata()):
        return "kept"
    return "renumbered"


for line in sys.stdin:
    words = line.split()
    print(words[1], kind(*words))
