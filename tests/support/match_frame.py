"""Finds a screenshot's picture among a run's frames.

The screenshot (raw RGB, WIDTH x HEIGHT) holds the intro's 320 x 200
picture in the largest centred 4:3 rectangle, scaled with crisp pixels, and
black bars beside it. Each picture pixel is read at its centre, where a
scale of 2 or more leaves its own colour unmixed. The frames come on
standard input as raw 320 x 200 RGB (tests/capture/dump_frames). Prints the
number of the frame that is the picture exactly; exit 1 when none is, or
when the bars are not black.

With --raw the screenshot is the 320 x 200 picture itself, unscaled.

Usage: dump_frames DUMP | match_frame.py SHOT.rgb WIDTH HEIGHT
       dump_frames DUMP | match_frame.py --raw SHOT.rgb
"""
import sys

FRAME_BYTES = 320 * 200 * 3


def frames():
    while True:
        record = sys.stdin.buffer.read(FRAME_BYTES)
        if len(record) < FRAME_BYTES:
            return
        yield record


def find(picture):
    count = 0
    for count, record in enumerate(frames(), 1):
        if record == picture:
            print(count)
            return 0
    print(f"none of the capture's {count} frames")
    return 1


def main():
    if sys.argv[1] == "--raw":
        shot = open(sys.argv[2], "rb").read()
        if len(shot) != FRAME_BYTES:
            print(f"the picture has {len(shot)} bytes, not 320 x 200 x 3")
            return 1
        return find(shot)
    shot = open(sys.argv[1], "rb").read()
    width, height = int(sys.argv[2]), int(sys.argv[3])
    w, h = min(width, height * 4 // 3), min(height, width * 3 // 4)
    x0, y0 = (width - w) // 2, (height - h) // 2

    def at(x, y):
        i = 3 * (y * width + x)
        return shot[i:i + 3]

    bars = [(x, y) for y in range(0, height, 7) for x in range(0, width, 7)
            if not (x0 <= x < x0 + w and y0 <= y < y0 + h)]
    if any(at(x, y) != b"\0\0\0" for x, y in bars):
        print("the bars are not black")
        return 1
    sampled = bytearray()
    for y in range(200):
        ty = y0 + (2 * y + 1) * h // 400
        for x in range(320):
            sampled += at(x0 + (2 * x + 1) * w // 640, ty)
    return find(bytes(sampled))


sys.exit(main())
