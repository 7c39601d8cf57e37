#!/usr/bin/env python3
"""Compares a terminal's screenshot with the capture's frames.

The picture's place comes from novaris-term's stamp (column, row, columns,
rows, cell width, cell height); the capture's frame is scaled to that size
and compared by PSNR. A frame half a second away is the control: the right
frame must beat it clearly, so that a bound met by any noisy grey picture
does not pass.

Usage: compare_picture.py SHOT.PNG FRAME.PNG CONTROL.PNG COL ROW COLS ROWS CW CH MIN_PSNR
       [SIXEL]
Prints the PSNRs; exit code 1 when a check fails.
"""
import math
import sys

from PIL import Image, ImageChops, ImageStat


def psnr(a, b):
    diff = ImageChops.difference(a, b)
    mse = sum(v * v for v in ImageStat.Stat(diff).rms) / 3
    return 99.0 if mse == 0 else 10 * math.log10(255 * 255 / mse)


def main():
    shot, frame, control = (Image.open(p).convert("RGB") for p in sys.argv[1:4])
    col, row, cols, rows, cw, ch = (int(v) for v in sys.argv[4:10])
    bound = float(sys.argv[10])
    sixel = len(sys.argv) > 11
    width, height = cols * cw, rows * ch
    if sixel:
        height -= height % 6  # sixel images are whole bands of six rows
    box = (col * cw, row * ch, col * cw + width, row * ch + height)
    if box[2] > shot.width or box[3] > shot.height:
        print(f"FAIL: the picture {box} does not fit the screenshot {shot.size}")
        return 1
    # 4:3 within a cell.
    if abs(width * 3 / 4 - rows * ch) > ch:
        print(f"FAIL: the picture is {width} x {rows * ch}, not 4:3 within a cell")
        return 1
    seen = shot.crop(box)
    right = psnr(seen, frame.resize((width, height), Image.BILINEAR))
    wrong = psnr(seen, control.resize((width, height), Image.BILINEAR))
    # Outside the picture: black.
    outside = shot.copy()
    outside.paste((0, 0, 0), box)
    brightest = max(outside.convert("L").getextrema())
    print(f"PSNR {right:.2f} dB against the frame, {wrong:.2f} dB against the control; "
          f"brightest outside {brightest}")
    failed = False
    if right < bound:
        print(f"FAIL: PSNR {right:.2f} dB is under {bound} dB")
        failed = True
    if right < wrong + 3:
        print("FAIL: the frame is not clearly closer than the control")
        failed = True
    if brightest > 40:
        print("FAIL: the screen is not black around the picture")
        failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
