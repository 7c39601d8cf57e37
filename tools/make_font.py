#!/usr/bin/python3
"""Convert the PC's 8x8 ROM font (codes 0..127) into data/font8x8.png.

Source: /usr/share/consolefonts/alt-8x8.psf.gz from Debian's console-data
package (apt-get install console-data).  That file is a PSF1 font:

    byte 0..1  magic 0x36 0x04
    byte 2     mode
    byte 3     charsize (bytes per glyph; 8 for an 8x8 font)
    then       glyphs in code order, one byte per row, top row first,
               bit 7 = leftmost pixel

Output: a 128 x 64 indexed PNG with two colours (index 0 black, index 1
white).  Glyph c sits at x = (c % 16) * 8, y = (c // 16) * 8; its row r is
at y + r and bit 7 of that row byte is at column x.

Usage: tools/make_font.py [SOURCE.psf.gz] [OUTPUT.png]
"""

import gzip
import os
import sys

try:
    from PIL import Image
except ImportError:
    sys.exit("make_font: Pillow is missing (apt-get install python3-pil)")

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_SOURCE = "/usr/share/consolefonts/alt-8x8.psf.gz"
DEFAULT_OUTPUT = os.path.join(HERE, "..", "data", "font8x8.png")

PSF1_MAGIC = b"\x36\x04"
GLYPH_SIZE = 8          # 8x8 pixels, one byte per row
GLYPH_COUNT = 128       # codes 0..127 are all the intro needs
GLYPHS_PER_ROW = 16
SHEET_W = GLYPHS_PER_ROW * GLYPH_SIZE                   # 128
SHEET_H = (GLYPH_COUNT // GLYPHS_PER_ROW) * GLYPH_SIZE  # 64
PALETTE = [0, 0, 0, 255, 255, 255]  # index 0 black, index 1 white


def fail(message):
    sys.exit("make_font: " + message)


def read_psf1(path):
    if not os.path.exists(path):
        fail(f"{path} not found; it comes with Debian's console-data package "
             "(apt-get install console-data)")
    try:
        with gzip.open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        fail(f"cannot read {path}: {e}")
    if len(data) < 4 or data[0:2] != PSF1_MAGIC:
        fail(f"{path} is not a PSF1 font (magic {data[0:2].hex()}, expected 3604)")
    charsize = data[3]
    if charsize != GLYPH_SIZE:
        fail(f"{path}: charsize is {charsize}, expected {GLYPH_SIZE} (an 8x8 font)")
    glyphs = (len(data) - 4) // charsize
    if glyphs < GLYPH_COUNT:
        fail(f"{path}: only {glyphs} glyphs, need at least {GLYPH_COUNT}")
    return data[4:4 + GLYPH_COUNT * GLYPH_SIZE]


def build_sheet(glyph_bytes):
    img = Image.new("P", (SHEET_W, SHEET_H), 0)
    img.putpalette(PALETTE)
    px = img.load()
    for code in range(GLYPH_COUNT):
        gx = (code % GLYPHS_PER_ROW) * GLYPH_SIZE
        gy = (code // GLYPHS_PER_ROW) * GLYPH_SIZE
        for row in range(GLYPH_SIZE):
            bits = glyph_bytes[code * GLYPH_SIZE + row]
            for col in range(GLYPH_SIZE):
                if bits & (0x80 >> col):
                    px[gx + col, gy + row] = 1
    return img


def main(argv):
    source = argv[1] if len(argv) > 1 else DEFAULT_SOURCE
    output = argv[2] if len(argv) > 2 else DEFAULT_OUTPUT
    sheet = build_sheet(read_psf1(source))
    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    # bits=1 keeps the file a plain 1-bit indexed PNG; no timestamps are written.
    sheet.save(output, format="PNG", bits=1, optimize=False)
    print(f"make_font: wrote {os.path.normpath(output)} "
          f"({SHEET_W}x{SHEET_H}, {GLYPH_COUNT} glyphs from {source})")


if __name__ == "__main__":
    main(sys.argv)
