#!/usr/bin/python3
"""Which intro frames F12's pictures show: each PNG must be 960 x 720, and
the centres of its 320 x 200 intro pixels (3 columns and 3.6 rows each) must
be exactly one frame of the capture tool's dump (records of 64,000 bytes of
display memory and 768 palette bytes of 6-bit components).

Prints, for each picture in the order given, the first frame (counted from
1) it equals; exits 1 naming the pictures that are of the wrong size or
equal no frame.

Usage: frame_of_picture.py DUMP PNG...
"""

import sys

from PIL import Image

WIDTH, HEIGHT = 320, 200
SCREEN = WIDTH * HEIGHT
RECORD = SCREEN + 768


def centres(path):
    image = Image.open(path).convert("RGB")
    if image.size != (960, 720):
        return None, f"{path} is {image.size[0]} x {image.size[1]}, not 960 x 720"
    px = image.load()
    planes = [bytearray(SCREEN) for _ in range(3)]
    for y in range(HEIGHT):
        row = (36 * y + 18) // 10
        for x in range(WIDTH):
            rgb = px[3 * x + 1, row]
            for c in range(3):
                planes[c][y * WIDTH + x] = rgb[c]
    return [bytes(p) for p in planes], None


def frames(dump):
    with open(dump, "rb") as f:
        index = 0
        while True:
            record = f.read(RECORD)
            if len(record) < RECORD:
                return
            index += 1
            video, palette = record[:SCREEN], record[SCREEN:]
            widened = [(v << 2) | (v >> 4) for v in palette]
            tables = [bytes(widened[c::3]) for c in range(3)]
            yield index, [video.translate(t) for t in tables]


def main(argv):
    dump, pictures = argv[1], argv[2:]
    wanted, problems = [], []
    for path in pictures:
        planes, problem = centres(path)
        if problem:
            problems.append(problem)
        wanted.append(planes)
    found = [None] * len(pictures)
    for index, planes in frames(dump):
        for i, want in enumerate(wanted):
            if want is not None and found[i] is None and want == planes:
                found[i] = index
        if all(f is not None or w is None for f, w in zip(found, wanted)):
            break
    for path, frame, want in zip(pictures, found, wanted):
        if want is not None and frame is None:
            problems.append(f"{path} is no frame of the first ones of the run")
    print(" ".join(str(f) for f in found))
    if problems:
        sys.exit("\n".join(problems))


if __name__ == "__main__":
    main(sys.argv)
