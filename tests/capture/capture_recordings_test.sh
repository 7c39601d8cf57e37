#!/bin/bash
# Recordings as sites, players and editors take them, and the previews.
#
# Usage: capture_recordings_test.sh CAPTURE DUMP_FRAMES CASE [ARGS]
#   containers        .mkv, .mp4, .webm of a run with Esc: the .mp4's index
#                     before its media (a file and a pipe), every frame one
#                     refresh long through the fade, average rate = nominal
#                     rate, the default flag on both tracks
#   quality KIND Q    a short run's bit rate and PSNR within the bounds
#                     quality_bounds.tsv gives that kind and quality
#   loudness          --loudness -16 measured back by ffmpeg's ebur128
#   gif               .gif frames equal the records, delays add up to the run
#   webp              .webp frames near the exact ones, durations add up
#   from              --from with every output
#   refusals          the new options' bad values and combinations: exit 2
set -u
capture=$1 dump_frames=$2 case=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# shellcheck source=tests/support/checks.sh
. "$here/../support/checks.sh"
py=/usr/bin/python3  # Debian's, with Pillow
# check PYTHON_EXPRESSION MESSAGE: a failed check unless it holds
check() { "$py" -c "import sys; sys.exit(not ($1))" || fail "$2"; }
probe() {  # probe FILE STREAM ENTRIES: key=value lines
  ffprobe -v error -select_streams "$2" -show_entries "$3" -of default=noprint_wrappers=1 "$1"
}
field() { grep "^$1=" <<<"$2" | head -n1 | cut -d= -f2-; }
wav_seconds() { "$py" -c "import os, sys; print((os.path.getsize(sys.argv[1]) - 44) / 4 / 44100)" "$1"; }

case $case in
containers)
  # Esc at frame 60: 60 frames, the exit picture, then the 2 s fade.
  for kind in mkv mp4 webm; do
    extra=()
    [ "$kind" = mkv ] || extra=(--video-size 320x240 --video-quality small)
    "$capture" --frames 400 --esc-at 60 --from 2 "${extra[@]}" --video "$dir/v.$kind" \
      --wav "$dir/v.wav" >/dev/null || fail "$kind: capture exit $?"
    v=$(probe "$dir/v.$kind" v stream=r_frame_rate,avg_frame_rate:stream_disposition=default)
    a=$(probe "$dir/v.$kind" a stream_disposition=default)
    [ "$(field r_frame_rate "$v")" = "$(field avg_frame_rate "$v")" ] ||
      fail "$kind: average rate is not the nominal one: $v"
    check "abs(eval('$(field r_frame_rate "$v")') - 70.086) < 1e-4" "$kind: rate $v"
    [ "$(field DISPOSITION:default "$v")/$(field DISPOSITION:default "$a")" = 1/1 ] ||
      fail "$kind: default flags: $v $a"
    # One frame a refresh from the first to the end of the sound: no gap,
    # and the frames together as long as the run.
    ffprobe -v error -select_streams v -show_entries packet=pts_time -of csv=p=0 "$dir/v.$kind" |
      sort -g >"$dir/pts"
    "$py" - "$dir/pts" "$(wav_seconds "$dir/v.wav")" "$kind" <<'PY' || fail "$kind: frame times"
import sys
pts = [float(l.split(",")[0]) for l in open(sys.argv[1]) if l.strip()]
run, kind = float(sys.argv[2]), sys.argv[3]
step = 1 / 70.086
gaps = [b - a for a, b in zip(pts, pts[1:]) if abs(b - a - step) > 0.0011]
covered = len(pts) * step
print(f"{kind}: {len(pts)} frames, {covered:.4f} s from {pts[0]:.4f} s, run {run:.4f} s, {len(gaps)} gaps")
# WebM starts the picture where Opus's start-up delay ends (under 7 ms).
sys.exit(bool(gaps) or abs(pts[0]) > (0.0075 if kind == "webm" else 0.0011) or
         abs(covered - run) > step or len(pts) < 60 + 140)
PY
  done
  # The index before the media: from a file (moved there at the end) and
  # into a pipe (fragments after an index that comes first).
  "$capture" --frames 100 --video-size 320x240 --video "$dir/f.mp4" || fail "file: exit $?"
  mkfifo "$dir/pipe.mp4"
  cat "$dir/pipe.mp4" >"$dir/p.mp4" &
  "$capture" --frames 100 --video-size 320x240 --video "$dir/pipe.mp4" || fail "pipe: exit $?"
  wait
  for f in f p; do
    order=$("$py" "$here/mp4_atoms.py" "$dir/$f.mp4" | awk '{print $1}' | tr '\n' ' ')
    [[ $order =~ ^ftyp\ (.*\ )?moov\ .*mdat ]] && [[ ! $order =~ mdat.*moov ]] ||
      fail "$f.mp4: atoms $order"
    echo "$f.mp4: $order" | cut -c1-80
    [ "$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames \
      -of csv=p=0 "$dir/$f.mp4")" = 100 ] || fail "$f.mp4: frames"
  done
  ;;
quality)
  # The bounds for a kind and quality (quality_bounds.tsv): Mbit/s at most, dB at least.
  kind=$1 quality=$2
  bounds=$(awk -F'\t' -v k="$kind" -v q="$quality" '$1 == k && $2 == q {print $3, $4}' \
    "$here/quality_bounds.tsv")
  [ -n "$bounds" ] || { fail "no bounds for $kind $quality in quality_bounds.tsv"; finish; }
  read -r rate_bound psnr_bound <<<"$bounds"
  size=1440x1080
  "$capture" --from 5 --frames 144 --no-card --video "$dir/v.$kind" --video-quality "$quality" \
    --dump "$dir/v.bin" || fail "capture exit $?"
  bytes=$(ffprobe -v error -select_streams v -show_entries packet=size -of csv=p=0 "$dir/v.$kind" |
    awk '{s += $1} END {print s}')
  frames=$(( $(stat -c %s "$dir/v.bin") / 64768 ))
  psnr=$("$dump_frames" "$dir/v.bin" "$size" |
    ffmpeg -hide_banner -nostats -f rawvideo -pix_fmt rgb24 -s "$size" -i - -i "$dir/v.$kind" -lavfi \
      "[0:v]scale=out_color_matrix=bt709:out_range=tv:flags=area+accurate_rnd,format=yuv420p,settb=1/70086,setpts=N[a];[1:v]format=yuv420p,settb=1/70086,setpts=N[b];[a][b]psnr" \
      -f null - 2>&1 | sed -n 's/.*PSNR .*average:\([0-9.inf]*\) min.*/\1/p')
  rate=$("$py" -c "print(round($bytes * 8 / ($frames / 70.086) / 1e6, 2))")
  echo "$kind $quality: $rate Mbit/s (bound $rate_bound), PSNR ${psnr:-none} dB (bound $psnr_bound)"
  check "$rate <= $rate_bound" "$kind $quality: $rate Mbit/s over $rate_bound"
  check "${psnr:-0} >= $psnr_bound" "$kind $quality: PSNR ${psnr:-none} under $psnr_bound"
  ;;
loudness)
  measure() {  # measure FILE: "integrated true-peak"
    ffmpeg -hide_banner -nostats -i "$1" -map 0:a -af ebur128=peak=true -f null - 2>&1 |
      awk '/Integrated loudness:/ {i = 1} i && /I:/ {l = $2; i = 0} /True peak:/ {t = 1}
           t && /Peak:/ {p = $2; t = 0} END {print l, p}'
  }
  "$capture" --frames 600 --wav "$dir/plain.wav" || fail "plain: exit $?"
  "$capture" --frames 600 --loudness -16 --wav "$dir/l.wav" --video "$dir/l.mkv" 2>"$dir/err" ||
    fail "loudness: exit $?"
  grep -Eq '^novaris-capture: .*gain [+-][0-9.]+ dB' "$dir/err" || fail "no gain line: $(cat "$dir/err")"
  read -r before _ <<<"$(measure "$dir/plain.wav")"
  read -r level peak <<<"$(measure "$dir/l.wav")"
  echo "plain $before LUFS; with --loudness -16: $level LUFS, true peak $peak dBTP"
  check "abs($level + 16) <= 0.5" "loudness $level LUFS"
  check "$peak <= -1" "true peak $peak dBTP"
  check "abs($before + 16) > 1" "the plain sound is already at -16 LUFS: nothing tested"
  # The video's sound is the WAV's, gain and all.
  cmp <(tail -c +45 "$dir/l.wav") <(ffmpeg -v error -i "$dir/l.mkv" -map 0:a -f s16le -) ||
    fail "the video's sound differs from the WAV's"
  # A target the true peak does not allow: the peak is kept, the level lower.
  "$capture" --frames 600 --loudness -5 --wav "$dir/loud.wav" 2>/dev/null || fail "loud: exit $?"
  read -r level peak <<<"$(measure "$dir/loud.wav")"
  echo "with --loudness -5: $level LUFS, true peak $peak dBTP"
  check "$peak <= -1 and $peak > -1.5" "loud: true peak $peak dBTP"
  # Silence has no loudness: it stays as it is, and says so.
  "$capture" --frames 100 --no-card --loudness -16 --wav "$dir/quiet.wav" 2>"$dir/err" ||
    fail "silent: exit $?"
  "$capture" --frames 100 --no-card --wav "$dir/quiet-plain.wav" || fail "silent plain: exit $?"
  grep -q 'silent: no gain' "$dir/err" || fail "silent: $(cat "$dir/err")"
  cmp -s "$dir/quiet.wav" "$dir/quiet-plain.wav" || fail "silent: the sound changed"
  # Without a sound output the option is refused.
  "$capture" --frames 10 --loudness -16 --png "$dir/p" 2>/dev/null
  [ $? = 2 ] || fail "--loudness without sound: not exit 2"
  ;;
gif)
  # 320 x 200 and scaled, from frame 2 so that the WAV is as long as the
  # recording; Esc at 80, then the fade.
  for size in 320x200 640x480 400x400; do
    opt=()
    [ "$size" = 320x200 ] || opt=(--video-size "$size")
    "$capture" --from 2 --frames 400 --esc-at 80 "${opt[@]}" --video "$dir/v.gif" \
      --dump "$dir/v.bin" --wav "$dir/v.wav" >/dev/null || fail "$size: exit $?"
    "$py" - "$dir/v.gif" "$dir/v.bin" "$size" "$(wav_seconds "$dir/v.wav")" <<'PY' || fail "$size: gif"
import sys
from PIL import Image
path, dump, size, run = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4])
w, h = map(int, size.split("x"))
data = open(dump, "rb").read()
records = [data[i:i + 64768] for i in range(0, len(data), 64768)]
# The screen's own size as it is (pixels of 5:6); any other with the 4:3
# picture in the middle.
pw, ph = (320, 200) if (w, h) == (320, 200) else (min(w, h * 4 // 3), min(h, w * 3 // 4))
x0, y0 = (w - pw) // 2, (h - ph) // 2
def expected(record):
    pal = [(c << 2) | (c >> 4) for c in record[64000:]]
    out = bytearray(w * h * 3)
    xs = [((x - x0) * 320 // pw) if x0 <= x < x0 + pw else -1 for x in range(w)]
    for y in range(h):
        sy = (y - y0) * 200 // ph if y0 <= y < y0 + ph else -1
        for x in range(w):
            i = record[sy * 320 + xs[x]] if sy >= 0 and xs[x] >= 0 else 0
            out[(y * w + x) * 3:(y * w + x) * 3 + 3] = bytes(pal[3 * i:3 * i + 3])
    return bytes(out)
gif = Image.open(path)
assert gif.size == (w, h), gif.size
delays, bad, n = [], 0, 0
while True:
    delays.append(gif.info["duration"])
    record = records[2 * n]
    if n % 7 == 0 or 2 * n + 2 >= len(records):  # a sample of frames, and the last
        if gif.convert("RGB").tobytes() != expected(record):
            bad += 1
            print(f"frame {n} (record {2 * n}) differs")
    n += 1
    try:
        gif.seek(n)
    except EOFError:
        break
total = sum(delays) / 1000
print(f"{size}: {n} frames for {len(records)} records, delays {total:.3f} s, run {run:.4f} s,"
      f" shortest {min(delays[:-1])} ms")
ok = (n == (len(records) + 1) // 2 and bad == 0 and abs(total - run) <= 0.01 and
      min(delays[:-1]) >= 20 and max(delays[:-1]) <= 30)
sys.exit(not ok)
PY
  done
  ;;
webp)
  size=640x480
  "$capture" --from 2 --frames 150 --video "$dir/v.webp" --dump "$dir/v.bin" --wav "$dir/v.wav" ||
    fail "exit $?"
  "$dump_frames" "$dir/v.bin" "$size" >"$dir/exact.rgb"
  "$py" - "$dir/v.webp" "$dir/exact.rgb" "$size" "$(wav_seconds "$dir/v.wav")" <<'PY' || fail "webp"
import math, sys
from PIL import Image
path, exact, size, run = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4])
w, h = map(int, size.split("x"))
frame_bytes = w * h * 3
data = open(exact, "rb").read()
webp = Image.open(path)
assert webp.size == (w, h) and getattr(webp, "is_animated", False), webp.size
durations, worst, n = [], 99.0, 0
while True:
    got = webp.convert("RGB").tobytes()  # loads the frame, and with it its duration
    durations.append(webp.info["duration"])
    want = data[2 * n * frame_bytes:(2 * n + 1) * frame_bytes]
    if n % 5 == 0:
        mse = sum((a - b) ** 2 for a, b in zip(got[::7], want[::7])) / len(got[::7])
        worst = min(worst, 10 * math.log10(255 ** 2 / mse) if mse else 99.0)
    n += 1
    try:
        webp.seek(n)
    except EOFError:
        break
total = sum(durations) / 1000
print(f"{n} frames, worst PSNR {worst:.1f} dB, durations {total:.3f} s, run {run:.4f} s")
sys.exit(not (n == 75 and worst >= 28 and abs(total - run) <= 1 / 70.086))
PY
  ;;
from)
  # The whole run, then the same from frame 100: every output starts there.
  "$capture" --frames 150 --dump "$dir/all.bin" --wav "$dir/all.wav" --dro "$dir/all.dro" ||
    fail "all: exit $?"
  "$capture" --frames 150 --from 100 --dump "$dir/f.bin" --wav "$dir/f.wav" --dro "$dir/f.dro" \
    --png "$dir/png" --video "$dir/f.mkv" || fail "from: exit $?"
  cmp "$dir/f.bin" <(tail -c $((51 * 64768)) "$dir/all.bin") || fail "dump: not frames 100-150"
  [ "$(ls "$dir/png" | head -n1)/$(ls "$dir/png" | wc -l)" = frame-000100.png/51 ] ||
    fail "png: $(ls "$dir/png" | head -n1), $(ls "$dir/png" | wc -l) files"
  cmp <("$dump_frames" "$dir/f.bin") \
      <(ffmpeg -v error -i "$dir/f.mkv" -map 0:v -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -) ||
    fail "mkv: frames differ from the dump"
  cmp <(tail -c +45 "$dir/f.wav") <(ffmpeg -v error -i "$dir/f.mkv" -map 0:a -f s16le -) ||
    fail "mkv: sound differs from the WAV"
  first=$(ffprobe -v error -select_streams v -show_entries packet=pts_time -of csv=p=0 "$dir/f.mkv" | head -n1)
  check "abs(${first:-1}) < 0.001" "mkv: first frame at ${first:-none} s"
  # The sound from frame 100's first sample: the tail of the whole run's,
  # 51 frames long to the sample.
  "$py" - "$dir/all.wav" "$dir/f.wav" <<'PY' || fail "wav: not the tail from frame 100"
import sys
whole, part = (open(p, "rb").read()[44:] for p in sys.argv[1:3])
frames = len(part) // 4
expected = 51 / 70.086 * 44100
print(f"{frames} sound frames from frame 100, {expected:.1f} expected")
sys.exit(not (whole.endswith(part) and abs(frames - expected) <= 1))
PY
  # The register log: the card's registers as they stand at frame 100,
  # then the same writes as the whole run's from there, as long as the WAV.
  "$py" - "$dir/all.dro" "$dir/f.dro" "$(wav_seconds "$dir/f.wav")" <<'PY' || fail "dro"
import struct, sys
def read(path):
    d = open(path, "rb").read()
    codes = d[26:26 + d[25]]
    short, long_ = d[23], d[24]
    at, ms, events = 26 + d[25], 0, []
    while at < len(d):
        c, v = d[at], d[at + 1]
        at += 2
        if c == short:
            ms += v + 1
        elif c == long_:
            ms += (v + 1) * 256
        else:
            events.append((ms, codes[c], v))
    return events, ms, struct.unpack("<II", d[12:20])
whole, _, _ = read(sys.argv[1])
part, length, (pairs, total) = read(sys.argv[2])
run = float(sys.argv[3])
opening = [e for e in part if e[0] == 0]
rest = [(r, v) for _, r, v in part[len(opening):]]
split = len(whole) - len(rest)
state = {}
for _, r, v in whole[:split]:
    state[r] = v
ok = (split >= 0 and [(r, v) for _, r, v in whole[split:]] == rest and
      dict((r, v) for _, r, v in opening) == state and len(opening) == len(state) and
      abs(length / 1000 - run) <= 0.002 and total == length)
print(f"{len(opening)} registers at the start, {len(rest)} writes after, {length} ms, run {run:.3f} s")
sys.exit(not ok)
PY
  # Past the run's end: refused.
  "$capture" --frames 50 --from 51 --dump "$dir/x.bin" 2>/dev/null
  [ $? = 2 ] || fail "--from past the end: not exit 2"
  [ ! -e "$dir/x.bin" ] || fail "--from past the end: a file was made"
  ;;
refusals)
  while read -r args; do
    # shellcheck disable=SC2086  # the cases are words
    "$capture" --frames 5 $args 2>"$dir/err" >/dev/null
    code=$?
    [ "$code" = 2 ] || fail "$args: exit $code, not 2"
    grep -q '^novaris-capture: ' "$dir/err" || fail "$args: no message"
    [ -z "$(ls "$dir" | grep -v '^err$')" ] || fail "$args: left $(ls "$dir")"
  done <<CASES
--video $dir/v.mp4 --video-quality best
--video $dir/v.mp4 --video-quality
--video $dir/v.mkv --video-quality small
--video $dir/v.gif --video-quality small
--wav $dir/v.wav --video-quality share
--wav $dir/v.wav --loudness loud
--wav $dir/v.wav --loudness -60
--wav $dir/v.wav --loudness -16dB
--video $dir/v.gif --loudness -16
--dump $dir/v.bin --from 0
--dump $dir/v.bin --from 6
--dump $dir/v.bin --from x
--video $dir/v.webp --frames 0
CASES
  # An end the .webp needs, not given.
  "$capture" --video "$dir/v.webp" 2>/dev/null
  [ $? = 2 ] || fail ".webp without an end: not exit 2"
  ;;
*)
  echo "unknown case $case"
  exit 2
  ;;
esac

finish
