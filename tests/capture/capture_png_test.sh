#!/bin/bash
# PNGs from novaris-capture: encoded on worker threads, the same files as
# one thread writing one frame after the other; and scaled to a 4:3 size
# with the window's crisp scaler.
#
# Usage: capture_png_test.sh CAPTURE DUMP_FRAMES
set -u
capture=$1 dump_frames=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# shellcheck source=tests/support/checks.sh
. "$(dirname "$0")/../support/checks.sh"

# Every frame of 500, against the same records written single-threaded.
"$capture" --frames 500 --png "$dir/threads" --dump "$dir/run.bin" >/dev/null || fail "exit $?"
mkdir "$dir/single"
"$dump_frames" --png "$dir/run.bin" "$dir/single" || fail "single-threaded writer"
[ "$(ls "$dir/threads" | wc -l)" = 500 ] || fail "$(ls "$dir/threads" | wc -l) files, not 500"
diff -r "$dir/single" "$dir/threads" >/dev/null || fail "threaded PNGs differ from single-threaded"

# --png-size: RGB pictures of that size, pixel for pixel the scaled frame;
# a size that is not 4:3 letterboxes the picture.
for size in 960x720 1000x600; do
  "$capture" --frames 40 --every 20 --png "$dir/s$size" --png-size "$size" --dump "$dir/s.bin" \
    >/dev/null || fail "$size exit $?"
  python3 - "$dir/s$size/frame-000020.png" "${size%x*}" "${size#*x}" <<'PY' || fail "$size header"
import struct, sys
data = open(sys.argv[1], "rb").read()
w, h, depth, ctype = struct.unpack(">IIBB", data[16:26])
assert (w, h, depth, ctype) == (int(sys.argv[2]), int(sys.argv[3]), 8, 2), (w, h, depth, ctype)
assert b"pHYs" not in data  # square pixels
PY
  record=$((64768 * 19))
  cmp <(tail -c +$((record + 1)) "$dir/s.bin" | head -c 64768 >"$dir/one.bin"; "$dump_frames" "$dir/one.bin" "$size") \
      <(ffmpeg -v error -i "$dir/s$size/frame-000020.png" -f rawvideo -pix_fmt rgb24 -) ||
    fail "$size: pixels differ from the scaled frame"
done

finish
