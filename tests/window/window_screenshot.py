#!/usr/bin/env python3
"""Checks a screenshot of novaris's window (a binary PPM, or PGM when grey)
for what a person sees: a 4:3 picture between black bars, a full-width white
separator row at 184/200 of the picture's height no thicker than one intro
row, a textured picture of many grey levels above it with the blue logo on
it, and lit text in the band below it. Exits 1 with the reasons when
something is missing."""

import sys

SCREEN_HEIGHT = 200
SEPARATOR_ROW = 184


def load_ppm(path):
    with open(path, 'rb') as f:
        data = f.read()
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b'#':
            pos = data.index(b'\n', pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] not in (b'P5', b'P6') or fields[3] != b'255':
        sys.exit(f'{path}: not an 8-bit binary PPM or PGM')
    width, height = int(fields[1]), int(fields[2])
    channels = 3 if fields[0] == b'P6' else 1
    pixels = data[pos + 1:pos + 1 + width * height * channels]
    if len(pixels) != width * height * channels:
        sys.exit(f'{path}: truncated')
    if channels == 1:
        pixels = bytes(v for v in pixels for _ in range(3))
    return width, height, pixels


def picture_rect(width, height):
    """The largest centred 4:3 rectangle, as novaris lays it out."""
    if width * 3 > height * 4:
        h = height
        w = (height * 4 + 1) // 3
    else:
        w = width
        h = (width * 3 + 2) // 4
    return (width - w) // 2, (height - h) // 2, w, h


def main():
    width, height, pixels = load_ppm(sys.argv[1])

    def pixel(x, y):
        i = (y * width + x) * 3
        return pixels[i], pixels[i + 1], pixels[i + 2]

    left, top, w, h = picture_rect(width, height)
    problems = []

    # Black bars around the picture.
    bar_columns = list(range(0, left)) + list(range(left + w, width))
    bar_rows = list(range(0, top)) + list(range(top + h, height))
    lit_in_bars = sum(1 for y in range(height) for x in bar_columns if max(pixel(x, y)) > 16)
    lit_in_bars += sum(1 for y in bar_rows for x in range(width) if max(pixel(x, y)) > 16)
    if lit_in_bars:
        problems.append(f'{lit_in_bars} lit pixels in the black bars')

    # The separator: rows where the whole picture width is white.
    def white_row(y):
        return all(min(pixel(x, y)) >= 235 for x in range(left, left + w))

    scale = h / SCREEN_HEIGHT
    expected_top = top + SEPARATOR_ROW * scale
    search = range(int(expected_top - 2 * scale), int(expected_top + 3 * scale))
    white = [y for y in search if 0 <= y < height and white_row(y)]
    if not white:
        problems.append(f'no full-width white row near y={expected_top:.0f}')
        separator_end = int(expected_top + scale)
    else:
        separator_end = white[-1] + 1
        thickest = int(scale) + 1
        if white != list(range(white[0], white[-1] + 1)) or len(white) > thickest:
            problems.append(f'separator rows {white}: not one intro row of {scale:.2f} rows')
        if abs(white[0] - expected_top) > 1.5:
            problems.append(f'separator at y={white[0]}, expected {expected_top:.1f}')

    # The picture above: many grey levels, and the blue logo.
    picture_end = int(top + (SEPARATOR_ROW - 1) * scale)
    greys = set()
    blue = 0
    for y in range(top, picture_end):
        for x in range(left, left + w):
            r, g, b = pixel(x, y)
            if max(r, g, b) - min(r, g, b) <= 4:
                greys.add(r)
            elif b >= max(r, g) + 64:
                blue += 1
    area = w * (picture_end - top)
    if len(greys) < 16:
        problems.append(f'only {len(greys)} grey levels in the picture')
    if blue < area // 50:
        problems.append(f'only {blue} blue logo pixels of {area}')

    # The band below: lit text.
    band_start = separator_end + int(scale) + 1
    lit = sum(1 for y in range(band_start, top + h) for x in range(left, left + w)
              if max(pixel(x, y)) >= 128)
    if lit < w // 4:
        problems.append(f'only {lit} lit pixels in the band')

    print(f'{width}x{height}: picture {w}x{h} at ({left},{top}); separator rows {white}; '
          f'{len(greys)} grey levels; {blue} blue pixels; {lit} lit band pixels')
    if problems:
        print('; '.join(problems))
        sys.exit(1)


main()
