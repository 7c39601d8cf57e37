#!/usr/bin/env python3
"""Decodes `tmux capture-pane -p -e` into one colour a cell and compares the
picture's cells with the capture's frame averaged over each cell's area.

A cell's colour is its foreground and background mixed by how much of the
cell its block symbol covers. The right frame must beat a frame half a
second away clearly, as in the graphics test.

Usage: tmux_cells.py PANE.TXT FRAME.PNG CONTROL.PNG COL ROW COLS ROWS MIN_PSNR
"""
import math
import re
import sys

from PIL import Image

# The share of a cell each block element covers (U+2580-U+259F).
COVER = {" ": 0.0, "\u2588": 1.0, "\u2580": 0.5, "\u2584": 0.5, "\u258c": 0.5, "\u2590": 0.5,
         "\u2594": 1 / 8, "\u2595": 1 / 8, "\u2596": 0.25, "\u2597": 0.25, "\u2598": 0.25,
         "\u259d": 0.25, "\u259a": 0.5, "\u259e": 0.5, "\u2599": 0.75, "\u259b": 0.75,
         "\u259c": 0.75, "\u259f": 0.75}
for k in range(1, 8):
    COVER[chr(0x2580 + k)] = k / 8  # lower k eighths
    COVER[chr(0x2590 - k)] = k / 8  # left k eighths


def decode(text):
    rows = []
    # The attributes carry over from one line to the next.
    fg, bg, inverse = (255, 255, 255), (0, 0, 0), False
    for line in text.split("\n"):
        cells = []
        for token in re.findall(r"\x1b\[([0-9;]*)m|(.)", line):
            sgr, char = token
            if char:
                cover = COVER.get(char, 0.5)
                f, b = (bg, fg) if inverse else (fg, bg)
                cells.append(tuple(f[i] * cover + b[i] * (1 - cover) for i in range(3)))
                continue
            values = [int(v) for v in sgr.split(";") if v] or [0]
            i = 0
            while i < len(values):
                v = values[i]
                if v == 0:
                    fg, bg, inverse = (255, 255, 255), (0, 0, 0), False
                elif v == 7:
                    inverse = True
                elif v == 27:
                    inverse = False
                elif v in (38, 48) and i + 4 < len(values) and values[i + 1] == 2:
                    colour = tuple(values[i + 2:i + 5])
                    if v == 38:
                        fg = colour
                    else:
                        bg = colour
                    i += 4
                elif v == 39:
                    fg = (255, 255, 255)
                elif v == 49:
                    bg = (0, 0, 0)
                i += 1
        rows.append(cells)
    return rows


def psnr(cells, frame, col, row, cols, rows):
    reference = frame.convert("RGB").resize((cols, rows), Image.BOX)
    total, count = 0.0, 0
    for y in range(rows):
        for x in range(cols):
            seen = cells[row + y][col + x]
            want = reference.getpixel((x, y))
            total += sum((seen[i] - want[i]) ** 2 for i in range(3))
            count += 3
    mse = total / count
    return 99.0 if mse == 0 else 10 * math.log10(255 * 255 / mse)


def main():
    cells = decode(open(sys.argv[1], encoding="utf-8").read())
    frame, control = Image.open(sys.argv[2]), Image.open(sys.argv[3])
    col, row, cols, rows = (int(v) for v in sys.argv[4:8])
    bound = float(sys.argv[8])
    if len(cells) < row + rows or min(len(r) for r in cells[row:row + rows]) < col + cols:
        print("FAIL: the pane holds fewer cells than the picture")
        return 1
    right = psnr(cells, frame, col, row, cols, rows)
    wrong = psnr(cells, control, col, row, cols, rows)
    print(f"PSNR {right:.2f} dB per cell against the frame, {wrong:.2f} dB against the control")
    if right < bound or right < wrong + 3:
        print(f"FAIL: under {bound} dB, or not clearly closer than the control")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
