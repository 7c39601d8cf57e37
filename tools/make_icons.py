#!/usr/bin/python3
"""Make the desktop icons, packaging/icons/novaris-SIZE.png, from the logo.

The icon is the left end of the logo mask (data/logo.png): the spear
stroke that is the stem of the N over the K, light blue over the intro's dark-grey texture
tinted blue, on a rounded square.  It is drawn for each size the hicolor
theme wants (48, 128 and 256 pixels), not scaled from one picture, so the
small one stays sharp.

The texture is a 32 x 32 tile of dark greys from a fixed seed, so every
run writes the same bytes.

Usage: tools/make_icons.py [OUTPUT_DIR]
"""

import os
import random
import sys

try:
    from PIL import Image, ImageDraw, ImageFilter
except ImportError:
    sys.exit("make_icons: Pillow is missing (apt-get install python3-pil)")

HERE = os.path.dirname(os.path.abspath(__file__))
LOGO = os.path.join(HERE, "..", "data", "logo.png")
DEFAULT_OUTPUT = os.path.join(HERE, "..", "packaging", "icons")

SIZES = (48, 128, 256)
CROP = (0, 0, 58, 126)         # the stroke with the N over the K (columns 0..57)
LETTERS = (150, 200, 255)      # the logo's light blue
OUTLINE = (8, 12, 40)          # a dark edge so the letters stand off the texture
CORNER = 0.18                  # corner radius, a share of the size
MARGIN = 0.08                  # space between the square's edge and the letters


def fail(message):
    sys.exit("make_icons: " + message)


def letter_mask():
    if not os.path.exists(LOGO):
        fail(f"{LOGO} not found")
    logo = Image.open(LOGO)
    if logo.size != (320, 126):
        fail(f"{LOGO} is {logo.size[0]} x {logo.size[1]}, expected 320 x 126")
    mask = logo.convert("L").point(lambda v: 255 if v else 0).crop(CROP)
    # The "e" after the K starts at column 56, under the N's last columns.
    mask.paste(0, (56, 59, CROP[2], CROP[3]))
    return mask


def texture(size):
    rng = random.Random(0x4E56)
    tile = Image.new("RGB", (32, 32))
    tile.putdata([(g, g, g + 24) for g in (rng.randrange(18, 60) for _ in range(32 * 32))])
    return tile.resize((size, size), Image.NEAREST)


def icon(size, mask):
    # Draw four times larger, then reduce: smooth edges at every size.
    big = size * 4
    inner = int(big * (1 - 2 * MARGIN))
    scale = inner / max(mask.size)
    letters = mask.resize((round(mask.size[0] * scale), round(mask.size[1] * scale)),
                          Image.LANCZOS)
    placed = Image.new("L", (big, big), 0)
    placed.paste(letters, ((big - letters.size[0]) // 2, (big - letters.size[1]) // 2))
    edge = placed.filter(ImageFilter.MaxFilter(max(3, big // 64) | 1))

    picture = texture(big)
    picture.paste(Image.new("RGB", (big, big), OUTLINE), (0, 0), edge)
    picture.paste(Image.new("RGB", (big, big), LETTERS), (0, 0), placed)

    shape = Image.new("L", (big, big), 0)
    ImageDraw.Draw(shape).rounded_rectangle((0, 0, big - 1, big - 1), radius=int(big * CORNER),
                                            fill=255)
    out = picture.convert("RGBA")
    out.putalpha(shape)
    return out.resize((size, size), Image.LANCZOS)


def main(argv):
    out_dir = argv[1] if len(argv) > 1 else DEFAULT_OUTPUT
    os.makedirs(out_dir, exist_ok=True)
    mask = letter_mask()
    for size in SIZES:
        path = os.path.join(out_dir, f"novaris-{size}.png")
        icon(size, mask).save(path, optimize=True)
        print(f"wrote {path}: {size} x {size}")


if __name__ == "__main__":
    main(sys.argv)
