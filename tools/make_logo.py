#!/usr/bin/python3
"""Draw the board's logo mask, data/logo.png.

The mask is 320 x 126, two colours: palette index 0 is the black background,
index 1 a light blue so the file reads as a logo when opened.  The build only
asks "is this pixel black?"; every non-black pixel is a set pixel.

What is on it:
  * "NoVaRiS" over "KeLTHaRa" in URW Bookman Demi, each line stretched to
    its row band,
  * the board's number "(202) 555-0143" in small figures under them,
  * one tall stroke down the left side, from the top row to the bottom row.
    It doubles as the left stem of the N and of the K, ends in a spear
    point at the top and throws a swash out to the left near the foot of
    the K.

The intro copies only the first LOGO_READ_BYTES bytes of the row-major
mask, so the last rows hold nothing but the foot of the stroke.

The lettering font comes from Debian's fonts-urw-base35 package
(apt-get install fonts-urw-base35).  Output is deterministic: the same
font file gives the same PNG byte for byte.

Usage: tools/make_logo.py [OUTPUT.png] [--preview DIR]
"""

import math
import os
import sys

try:
    from PIL import Image, ImageDraw, ImageFont
except ImportError:
    sys.exit("make_logo: Pillow is missing (apt-get install python3-pil)")

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_OUTPUT = os.path.join(HERE, "..", "data", "logo.png")

# --- font --------------------------------------------------------------------
FONT_PACKAGE = "fonts-urw-base35"
FONT_DIR = "/usr/share/fonts/opentype/urw-base35"
LETTER_FONT = "URWBookman-Demi.otf"   # the board's name
FIGURE_FONT = "NimbusSans-Bold.otf"   # the small number: a plain sans reads
                                      # better than Bookman's figures at 13 rows
FONT_RENDER_SIZE = 400          # pixels per em for the oversized first pass

# --- mask geometry -----------------------------------------------------------
LOGO_W = 320
LOGO_H = 126
LOGO_READ_BYTES = 39359         # the intro copies rows 0..121 and most of 122

LINE1_TEXT = "NoVaRiS"
LINE1_TOP, LINE1_BOTTOM = 17, 54      # inclusive rows of the first line
LINE2_TEXT = "KeLTHaRa"
LINE2_TOP, LINE2_BOTTOM = 63, 99      # inclusive rows of the second line
PHONE_TEXT = "(202) 555-0143"
PHONE_TOP, PHONE_BOTTOM = 106, 118    # inclusive rows of the number

STROKE_TOP, STROKE_BOTTOM = 0, LOGO_H - 1   # the tall stroke spans every row
STROKE_LEFT = 15                # left edge of the tall stroke (= N and K stems)
STROKE_WIDTH = 10
SPEAR_TIP = 2.5                 # width of the stroke's top end, pixels
SPEAR_LENGTH = 12               # rows over which the top end widens
FOOT_START = 108                # row where the foot starts to narrow
FOOT_TIP = 3                    # width of the stroke's bottom end
# The swash: an arc (centre x, centre y, radius) run from the first angle to
# the second (degrees, clockwise from pointing right, y downwards), with the
# brush radius at either end and a ball at the tip.  The arc is shifted
# sideways so that its far edge lands on SWASH_COL.
SWASH_ARC = (STROKE_LEFT - 1, 100, 5.0)
SWASH_ANGLES = (75, 255)
SWASH_BRUSH = (3.2, 1.0)
SWASH_BALL = 1.6
SWASH_TOP, SWASH_BOTTOM = 95, 105     # rows where the swash reaches SWASH_COL
SWASH_COL = 6                   # leftmost set column of the whole mask
RIGHT_COL = 315                 # rightmost set column of the whole mask

TARGET_SET_PIXELS = 11900
SET_PIXEL_TOLERANCE = 0.15

# --- look --------------------------------------------------------------------
LINE1_TRACK = 0.02              # extra letter spacing, in em
LINE2_TRACK = 0.02
PHONE_TRACK = 0.10
PHONE_WIDTH = 150               # the number is set flush right, this wide
PHONE_EMBOLDEN = 6              # extra outline for the small figures, in
                                # oversized pixels
TITTLE_GAP = 0.22               # gap under the diamond dot of the i, as a
                                # share of cap height minus x-height
TITTLE_WIDTH = 0.95             # the diamond's width over its height
SUPERSAMPLE = 8                 # shapes are drawn this much larger, then reduced
PALETTE = [0, 0, 0, 120, 180, 255]    # index 0 black, index 1 light blue


def fail(message):
    sys.exit("make_logo: " + message)


def load_font(name):
    path = os.path.join(FONT_DIR, name)
    if not os.path.exists(path):
        fail(f"font {path} not found; install Debian's {FONT_PACKAGE} "
             f"package (apt-get install {FONT_PACKAGE})")
    try:
        return ImageFont.truetype(path, FONT_RENDER_SIZE)
    except OSError as e:
        fail(f"cannot load {path}: {e}")


# --- small bitmap helpers (a bitmap is a list of rows of 0/1) ----------------

def blank(w, h):
    return [[0] * w for _ in range(h)]


def from_image(img, threshold=128):
    w, h = img.size
    data = list(img.getdata())
    return [[1 if data[y * w + x] >= threshold else 0 for x in range(w)]
            for y in range(h)]


def ink_box(bm):
    """(left, top, right, bottom) inclusive, or None if nothing is set."""
    rows = [y for y, row in enumerate(bm) if any(row)]
    if not rows:
        return None
    cols = [x for x in range(len(bm[0])) if any(row[x] for row in bm)]
    return cols[0], rows[0], cols[-1], rows[-1]


def crop(bm):
    l, t, r, b = ink_box(bm)
    return [row[l:r + 1] for row in bm[t:b + 1]]


def paste(dst, src, x0, y0, min_x=0):
    """OR src into dst at (x0, y0), dropping whatever falls left of min_x or
    off the edges."""
    for y, row in enumerate(src):
        if not 0 <= y0 + y < len(dst):
            continue
        out = dst[y0 + y]
        for x, v in enumerate(row):
            if v and max(min_x, 0) <= x0 + x < len(out):
                out[x0 + x] = 1


def fit(big, w, h):
    """Reduce an oversized greyscale image so its thresholded ink is exactly
    w x h pixels, returned cropped to that ink."""
    for extra_h in range(0, 4):
        for extra_w in range(0, 4):
            bm = from_image(big.resize((w + extra_w, h + extra_h), Image.BOX))
            if ink_box(bm) is None:
                continue
            bm = crop(bm)
            if len(bm) == h and len(bm[0]) == w:
                return bm
    fail(f"could not fit lettering into {w}x{h}")


# --- lettering ---------------------------------------------------------------

def render_text(font, text, track_em, embolden=0):
    """Oversized greyscale rendering of text, cropped to its ink.

    An "i" is drawn dotless with a diamond for its dot, the diamond kept
    below the cap height so the capitals alone set the line's height."""
    text = text.replace("i", "\u0131")
    track = track_em * FONT_RENDER_SIZE
    pad = FONT_RENDER_SIZE
    width = int(font.getlength(text) + track * len(text)) + 2 * pad
    img = Image.new("L", (width, 3 * FONT_RENDER_SIZE), 0)
    draw = ImageDraw.Draw(img)
    cap_top = font.getbbox("H")[1]
    for i, ch in enumerate(text):
        # Advance by the kerned width of the prefix so pairs like "Va" keep
        # their kerning, plus the chosen tracking.
        x = pad + font.getlength(text[:i]) + track * i
        draw.text((x, pad), ch, font=font, fill=255,
                  stroke_width=embolden, stroke_fill=255)
        if ch in "()":
            # Brackets are redrawn at the height of the figures so that the
            # figures, not the brackets, fill the number's rows.
            glyph = Image.new("L", (FONT_RENDER_SIZE * 2, FONT_RENDER_SIZE * 2), 0)
            ImageDraw.Draw(glyph).text((0, 0), ch, font=font, fill=255,
                                       stroke_width=embolden, stroke_fill=255)
            box = glyph.getbbox()
            glyph = glyph.crop(box)
            _, fig_top, _, fig_bottom = font.getbbox("0", stroke_width=embolden)
            draw.rectangle([x + box[0] - 1, pad - FONT_RENDER_SIZE // 2,
                            x + box[2] + 1, pad + 2 * FONT_RENDER_SIZE], fill=0)
            img.paste(glyph.resize((glyph.size[0], fig_bottom - fig_top), Image.LANCZOS),
                      (int(x + box[0]), pad + fig_top))
        if ch == "\u0131":
            left, xh_top, right, _ = font.getbbox(ch)
            # The stem is the right-hand part of the glyph; the flag serif
            # sticks out to the left of it.
            cx = x + left + (right - left) * 0.56
            top = pad + cap_top
            bottom = pad + xh_top - (xh_top - cap_top) * TITTLE_GAP
            half = (bottom - top) * TITTLE_WIDTH / 2
            cy = (top + bottom) / 2
            draw.polygon([(cx, top), (cx + half, cy), (cx, bottom),
                          (cx - half, cy)], fill=255)
    return img.crop(img.getbbox())


def stem_left(bm):
    """Column where the first letter's upright stem starts: the first column
    set over most of the letter's height (serifs are not)."""
    h = len(bm)
    for x in range(len(bm[0])):
        if sum(row[x] for row in bm) >= 0.8 * h:
            return x
    fail("first letter has no upright stem to hang on the tall stroke")


def line_layer(font, text, top, bottom, track_em):
    """Lay one line out so its first stem sits on the tall stroke and its
    last letter ends at RIGHT_COL."""
    big = render_text(font, text, track_em)
    h = bottom - top + 1
    # First guess at the width, then correct for the serif left of the stem.
    w = RIGHT_COL - STROKE_LEFT + 1
    for _ in range(8):
        bm = fit(big, w, h)
        x0 = STROKE_LEFT - stem_left(bm)
        right = x0 + len(bm[0]) - 1
        if right == RIGHT_COL:
            break
        w -= right - RIGHT_COL
    else:
        fail(f"could not set {text!r} between the stroke and column {RIGHT_COL}")
    layer = blank(LOGO_W, LOGO_H)
    # The serifs left of the stem would poke through the stroke; drop them.
    paste(layer, bm, x0, top, min_x=STROKE_LEFT)
    return layer


def phone_layer(font):
    big = render_text(font, PHONE_TEXT, PHONE_TRACK, PHONE_EMBOLDEN)
    h = PHONE_BOTTOM - PHONE_TOP + 1
    w = PHONE_WIDTH
    bm = fit(big, w, h)
    layer = blank(LOGO_W, LOGO_H)
    paste(layer, bm, RIGHT_COL - w + 1, PHONE_TOP)
    return layer


# --- the tall stroke ---------------------------------------------------------

def stroke_layer():
    s = SUPERSAMPLE
    img = Image.new("L", (LOGO_W * s, LOGO_H * s), 0)
    d = ImageDraw.Draw(img)
    l = STROKE_LEFT
    r = STROKE_LEFT + STROKE_WIDTH
    mid = (l + r) / 2

    def poly(points):
        d.polygon([(x * s, y * s) for x, y in points], fill=255)

    # The shaft, ending in a spear point at the top row and a blunter one at
    # the bottom row (the part below the read area never shows).
    poly([(mid - SPEAR_TIP / 2, STROKE_TOP), (mid + SPEAR_TIP / 2, STROKE_TOP),
          (r, STROKE_TOP + SPEAR_LENGTH), (r, FOOT_START),
          (mid + FOOT_TIP / 2, STROKE_BOTTOM + 1),
          (mid - FOOT_TIP / 2, STROKE_BOTTOM + 1),
          (l, FOOT_START), (l, STROKE_TOP + SPEAR_LENGTH)])

    # The swash: a brush stroke that leaves the shaft low down, curls out
    # to the left and back up, thinning towards a ball at its end.  Drawn as
    # a run of discs along an arc, then shifted so its far edge is
    # SWASH_COL.
    cx, cy, rad = SWASH_ARC
    a0, a1 = SWASH_ANGLES
    b0, b1 = SWASH_BRUSH
    steps = 240
    discs = []
    for i in range(steps + 1):
        t = i / steps
        a = math.radians(a0 + (a1 - a0) * t)
        discs.append((cx + rad * math.cos(a), cy + rad * math.sin(a),
                      b0 + (b1 - b0) * t))
    x, y, _ = discs[-1]
    discs.append((x, y, SWASH_BALL))
    shift = SWASH_COL - min(x - b for x, _, b in discs)
    for x, y, b in discs:
        x += shift
        d.ellipse([(x - b) * s, (y - b) * s, (x + b) * s, (y + b) * s],
                  fill=255)
    return from_image(img.resize((LOGO_W, LOGO_H), Image.BOX))


# --- checks ------------------------------------------------------------------

def rows_of(bm, x_from=0):
    return [y for y, row in enumerate(bm) if any(row[x_from:])]


def span(values):
    return f"{values[0]}..{values[-1]}" if values else "none"


def verify(layers, mask):
    problems = []

    def check(cond, what):
        if not cond:
            problems.append(what)

    clear_of_stroke = STROKE_LEFT + STROKE_WIDTH + 1
    for name, top, bottom in (("first line", LINE1_TOP, LINE1_BOTTOM),
                              ("second line", LINE2_TOP, LINE2_BOTTOM),
                              ("number", PHONE_TOP, PHONE_BOTTOM)):
        rows = rows_of(layers[name])
        check(rows and rows[0] == top and rows[-1] == bottom,
              f"{name} in rows {span(rows)}, want {top}..{bottom}")
    # Right of the stroke, set pixels are only in the three bands.
    bands = set(range(LINE1_TOP, LINE1_BOTTOM + 1)) | \
        set(range(LINE2_TOP, LINE2_BOTTOM + 1)) | \
        set(range(PHONE_TOP, PHONE_BOTTOM + 1))
    stray = [y for y in rows_of(mask, clear_of_stroke) if y not in bands]
    check(not stray, f"set pixels right of the stroke outside the bands, rows {stray}")

    box = ink_box(mask)
    check(box[0] == SWASH_COL, f"leftmost set column {box[0]}, want {SWASH_COL}")
    check(box[2] == RIGHT_COL, f"rightmost set column {box[2]}, want {RIGHT_COL}")
    check(box[1] == STROKE_TOP and box[3] == STROKE_BOTTOM,
          f"mask rows {box[1]}..{box[3]}, want {STROKE_TOP}..{STROKE_BOTTOM}")
    stroke = layers["stroke"]
    check(any(stroke[STROKE_TOP]) and any(stroke[STROKE_BOTTOM]),
          "the tall stroke does not touch the top and bottom rows")
    # The stroke is unbroken from top to bottom.
    gaps = [y for y in range(LOGO_H) if not any(stroke[y])]
    check(not gaps, f"the tall stroke has gaps at rows {gaps}")
    col6 = [y for y in range(LOGO_H) if mask[y][SWASH_COL]]
    check(col6 and min(col6) >= SWASH_TOP and max(col6) <= SWASH_BOTTOM,
          f"column {SWASH_COL} is set in rows {col6}, want only within "
          f"{SWASH_TOP}..{SWASH_BOTTOM}")
    check(all(stroke[y][SWASH_COL] for y in col6),
          f"column {SWASH_COL} is reached by something other than the swash")
    # Left of the shaft there is only the swash.
    left_rows = rows_of([row[:STROKE_LEFT] for row in mask])
    check(left_rows and left_rows[0] >= LINE2_TOP and left_rows[-1] < PHONE_BOTTOM,
          f"set pixels left of the shaft in rows {span(left_rows)}")

    total = sum(map(sum, mask))
    flat = [v for row in mask for v in row]
    shown = sum(flat[:LOGO_READ_BYTES])
    low = TARGET_SET_PIXELS * (1 - SET_PIXEL_TOLERANCE)
    high = TARGET_SET_PIXELS * (1 + SET_PIXEL_TOLERANCE)
    check(low <= total <= high,
          f"{total} set pixels, want {low:.0f}..{high:.0f}")
    check(shown >= 0.95 * total,
          f"only {shown} of {total} set pixels lie in the part the intro reads")
    facts = {
        "set pixels": total,
        f"set within first {LOGO_READ_BYTES} bytes": shown,
        "columns": f"{box[0]}..{box[2]}",
        "first line rows": span(rows_of(layers["first line"])),
        "second line rows": span(rows_of(layers["second line"])),
        "number rows": span(rows_of(layers["number"])),
        f"column {SWASH_COL} rows": f"{min(col6)}..{max(col6)}" if col6 else "none",
    }
    if problems:
        for k, v in facts.items():
            print(f"  {k}: {v}", file=sys.stderr)
        fail("layout check failed:\n  " + "\n  ".join(problems))
    return facts


# --- output ------------------------------------------------------------------

def to_image(mask):
    img = Image.new("P", (LOGO_W, LOGO_H), 0)
    img.putpalette(PALETTE)
    img.putdata([v for row in mask for v in row])
    return img


def write_previews(mask, directory):
    """An enlarged copy, and one tinted over a noisy grey ground the way the
    intro shows it."""
    import random
    os.makedirs(directory, exist_ok=True)
    scale = 3
    plain = to_image(mask).convert("RGB").resize(
        (LOGO_W * scale, LOGO_H * scale), Image.NEAREST)
    plain.save(os.path.join(directory, "logo_3x.png"))
    rnd = random.Random(1)
    ground = Image.new("RGB", (LOGO_W, LOGO_H))
    px = ground.load()
    for y in range(LOGO_H):
        for x in range(LOGO_W):
            g = rnd.randint(40, 150)
            if mask[y][x]:
                px[x, y] = (g // 3, g // 2 + 20, min(255, g + 90))
            else:
                px[x, y] = (g, g, g)
    ground.resize((LOGO_W * scale, LOGO_H * scale), Image.NEAREST).save(
        os.path.join(directory, "logo_tinted_3x.png"))


def check_written(path, mask):
    """Read the file back the way the build does: set = not black."""
    img = Image.open(path)
    if img.size != (LOGO_W, LOGO_H) or img.mode != "P":
        fail(f"{path}: wrote {img.mode} {img.size}, want P {(LOGO_W, LOGO_H)}")
    rgb = img.convert("RGB")
    back = [[1 if rgb.getpixel((x, y)) != (0, 0, 0) else 0
             for x in range(LOGO_W)] for y in range(LOGO_H)]
    if back != mask:
        fail(f"{path} does not read back as the mask that was drawn")
    if sorted(set(img.getdata())) != [0, 1]:
        fail(f"{path}: palette indices {sorted(set(img.getdata()))}, want [0, 1]")


def main(argv):
    args = argv[1:]
    preview = None
    if "--preview" in args:
        i = args.index("--preview")
        preview = args[i + 1]
        del args[i:i + 2]
    output = args[0] if args else DEFAULT_OUTPUT

    letters = load_font(LETTER_FONT)
    figures = load_font(FIGURE_FONT)
    layers = {
        "first line": line_layer(letters, LINE1_TEXT, LINE1_TOP, LINE1_BOTTOM, LINE1_TRACK),
        "second line": line_layer(letters, LINE2_TEXT, LINE2_TOP, LINE2_BOTTOM, LINE2_TRACK),
        "number": phone_layer(figures),
        "stroke": stroke_layer(),
    }
    mask = blank(LOGO_W, LOGO_H)
    for layer in layers.values():
        for y in range(LOGO_H):
            row, src = mask[y], layer[y]
            for x in range(LOGO_W):
                row[x] |= src[x]

    if preview:
        write_previews(mask, preview)
    facts = verify(layers, mask)
    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    to_image(mask).save(output, format="PNG", bits=1, optimize=False)
    check_written(output, mask)
    print(f"make_logo: wrote {os.path.normpath(output)}")
    for k, v in facts.items():
        print(f"  {k}: {v}")


if __name__ == "__main__":
    main(sys.argv)
