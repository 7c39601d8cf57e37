#!/usr/bin/python3
"""Convert the PC's fonts from Debian console fonts into PNG sheets in data/.

  tools/make_font.py             the 8x8 ROM font (codes 0..127): data/font8x8.png
                                 from /usr/share/consolefonts/alt-8x8.psf.gz
  tools/make_font.py --text      the VGA's 8x16 text-mode font (codes 0..255):
                                 data/font8x16.png from
                                 /usr/share/consolefonts/default8x16.psf.gz

Both sources come with Debian's console-data package (apt-get install
console-data).  Each is a PSF1 font:

    byte 0..1  magic 0x36 0x04
    byte 2     mode
    byte 3     charsize (bytes per glyph: the glyph's height)
    then       glyphs in code order, one byte per row, top row first,
               bit 7 = leftmost pixel

Output: an indexed PNG with two colours (index 0 black, index 1 white), 16
glyphs a row.  Glyph c sits at x = (c % 16) * 8, y = (c // 16) * height; its
row r is at y + r and bit 7 of that row byte is at column x.

Usage: tools/make_font.py [--text] [SOURCE.psf.gz] [OUTPUT.png]
"""

import gzip
import os
import sys

try:
    from PIL import Image
except ImportError:
    sys.exit("make_font: Pillow is missing (apt-get install python3-pil)")

HERE = os.path.dirname(os.path.abspath(__file__))
# The two fonts: source, output, glyph height (bytes per glyph) and count.
FONTS = {
    "rom": ("/usr/share/consolefonts/alt-8x8.psf.gz",
            os.path.join(HERE, "..", "data", "font8x8.png"), 8, 128),
    "text": ("/usr/share/consolefonts/default8x16.psf.gz",
             os.path.join(HERE, "..", "data", "font8x16.png"), 16, 256),
}

PSF1_MAGIC = b"\x36\x04"
GLYPH_WIDTH = 8
GLYPHS_PER_ROW = 16
PALETTE = [0, 0, 0, 255, 255, 255]  # index 0 black, index 1 white


def fail(message):
    sys.exit("make_font: " + message)


def read_psf1(path, height, count):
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
    if charsize != height:
        fail(f"{path}: charsize is {charsize}, expected {height} (an 8x{height} font)")
    glyphs = (len(data) - 4) // charsize
    if glyphs < count:
        fail(f"{path}: only {glyphs} glyphs, need at least {count}")
    return data[4:4 + count * height]


def build_sheet(glyph_bytes, height, count):
    img = Image.new("P", (GLYPHS_PER_ROW * GLYPH_WIDTH, count // GLYPHS_PER_ROW * height), 0)
    img.putpalette(PALETTE)
    px = img.load()
    for code in range(count):
        gx = (code % GLYPHS_PER_ROW) * GLYPH_WIDTH
        gy = (code // GLYPHS_PER_ROW) * height
        for row in range(height):
            bits = glyph_bytes[code * height + row]
            for col in range(GLYPH_WIDTH):
                if bits & (0x80 >> col):
                    px[gx + col, gy + row] = 1
    return img


def main(argv):
    args = argv[1:]
    kind = "rom"
    if args and args[0] == "--text":
        kind = "text"
        args = args[1:]
    source, output, height, count = FONTS[kind]
    if len(args) > 0:
        source = args[0]
    if len(args) > 1:
        output = args[1]
    sheet = build_sheet(read_psf1(source, height, count), height, count)
    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    # bits=1 keeps the file a plain 1-bit indexed PNG; no timestamps are written.
    sheet.save(output, format="PNG", bits=1, optimize=False)
    print(f"make_font: wrote {os.path.normpath(output)} "
          f"({sheet.width}x{sheet.height}, {count} glyphs from {source})")


if __name__ == "__main__":
    main(sys.argv)
