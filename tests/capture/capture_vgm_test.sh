#!/bin/bash
# The --vgm log as a player and an archive take it: the header and the tag
# read by the test's own parser (vgm_file.py) and by FFmpeg's, Debian's
# adplay playing it against the WAV, the loop point against the song's
# pass, --from, a pipe and Ctrl+C; and the .mkv's FFV1 as archives ask for
# it, by Debian's MediaConch.
#
# Usage: capture_vgm_test.sh CAPTURE FAREWELL_TXT CASE
#   CASE: play, loop, interrupt or mkv
set -u
capture=$1 farewell=$2 case=$3
here=$(dirname "$0")
dir=$(mktemp -d)
started=()
trap '[ ${#started[@]} = 0 ] || kill -KILL "${started[@]}" 2>/dev/null; rm -rf "$dir"' EXIT
# shellcheck source=tests/support/checks.sh
. "$here/../support/checks.sh"
py=/usr/bin/python3
export PYTHONPATH=$here PYTHONDONTWRITEBYTECODE=1

# The song's pass: about 1,152 timer ticks of 18.2065 Hz.
pass_seconds=63.3

case $case in
play)
  # Esc after a whole pass: the song, its restart, the fade and the wait.
  "$capture" --esc-at 4500 --wav "$dir/run.wav" --vgm "$dir/run.vgm" >/dev/null ||
    fail "capture exit $?"
  "$py" - "$dir/run.vgm" "$dir/run.wav" "$farewell" "$pass_seconds" <<'PY' || fail "header or tag"
import os, sys, vgm_file
v = vgm_file.read(sys.argv[1])
wav_samples = (os.path.getsize(sys.argv[2]) - 44) // 4
credits, call = open(sys.argv[3]).read().splitlines()
pass_ = float(sys.argv[4])
first = v.writes[0]
makers = [part.split(" By ")[-1] for part in credits.strip(" =").split("  ") if part.strip()]
board = call.split("Call ")[1].split(" (")[0]
checks = {
    "version 1.51 or later": v.version >= 0x151,
    "YM3812 at 3,579,545 Hz": v.ym3812 == 3579545,
    "no other chip": not any(v.other_clocks),
    "the total is the WAV's, to the sample": v.samples == v.end_sample == wav_samples,
    # The song starts over from its first write: the loop holds the whole
    # pass, the restart after it and the fade.
    "the loop at the song's first write": v.loop == first[1],
    "the loop to the end": v.loop_samples == v.samples - first[0],
    "a whole pass in the loop": v.loop_samples / 44100 > pass_,
    "GD3 version 1.00": v.gd3_version == 0x100,
    "the board": v.tag["title"] == board and board in v.tag["game"],
    "the intro": "Intro" in v.tag["game"],
    "the makers": v.tag["author"] == ", ".join(makers) and len(makers) == 2,
    "the system": v.tag["system"].startswith("IBM PC") and "AdLib" in v.tag["system"],
    "the credits in the notes": all(m in v.tag["notes"] for m in makers),
    "the maker of the log": v.tag["creator"].startswith("novaris-capture "),
}
for name, ok in checks.items():
    print(("ok   " if ok else "FAIL ") + name)
print(f"{v.samples} samples, first write at {first[0]}, loop {v.loop_samples}; tag {v.tag}")
sys.exit(not all(checks.values()))
PY
  # FFmpeg's reader (Game_Music_Emu's, which plays no YM3812) finds the
  # same tag.
  ffprobe -v error -show_entries format_tags -of default=noprint_wrappers=1 "$dir/run.vgm" \
    >"$dir/tags" || fail "ffprobe: exit $?"
  "$py" - "$dir/run.vgm" "$dir/tags" <<'PY' || fail "FFmpeg reads another tag: $(cat "$dir/tags")"
import sys, vgm_file
tag = vgm_file.read(sys.argv[1]).tag
seen = dict(line.rstrip("\n").removeprefix("TAG:").split("=", 1) for line in open(sys.argv[2]))
want = {"song": tag["title"], "game": tag["game"], "system": tag["system"],
        "author": tag["author"], "dumper": tag["creator"]}
sys.exit(any(seen.get(k) != v for k, v in want.items()))
PY
  # adplay plays it to the WAV's length within 30 ms, and its level over
  # time (per 0.25 s) follows the WAV's at 0.98 or better.
  adplay -q --once --emulator=nuked --stereo --16bit --freq=44100 --output=disk \
    --device="$dir/adplay.wav" "$dir/run.vgm" >"$dir/adplay.log" 2>&1 ||
    fail "adplay: $(cat "$dir/adplay.log")"
  "$py" - "$dir/run.wav" "$dir/adplay.wav" <<'PY' || fail "the log does not sound like the WAV"
import array, sys, wave

def load(path):
    with wave.open(path) as w:
        assert (w.getframerate(), w.getsampwidth()) == (44100, 2), path
        return array.array("h", w.readframes(w.getnframes())), w.getnchannels()

def levels(samples, channels):
    step = 11025 * channels
    return [(sum(v * v for v in samples[i:i + step]) / step) ** 0.5
            for i in range(0, len(samples) - step + 1, step)]

(ours, oc), (theirs, tc) = load(sys.argv[1]), load(sys.argv[2])
ours_s, theirs_s = len(ours) / oc / 44100, len(theirs) / tc / 44100
a, b = levels(ours, oc), levels(theirs, tc)
n = min(len(a), len(b))
a, b = a[:n], b[:n]
ma, mb = sum(a) / n, sum(b) / n
cov = sum((x - ma) * (y - mb) for x, y in zip(a, b))
corr = cov / (sum((x - ma) ** 2 for x in a) * sum((y - mb) ** 2 for y in b)) ** 0.5
print(f"WAV {ours_s:.4f} s, adplay {theirs_s:.4f} s, level correlation {corr:.4f} over {n} windows")
sys.exit(abs(ours_s - theirs_s) > 0.030 or corr < 0.98 or n < 250)
PY
  ;;
loop)
  # The loop point is the start of the first pass that lies whole in the
  # recording. From frame 1: the song's start (above). From frame 2000, in
  # the first pass: its restart, one pass after the song's start, when the
  # run holds the next restart too; none when it does not.
  "$capture" --frames 4500 --vgm "$dir/whole.vgm" >/dev/null || fail "whole: exit $?"
  "$capture" --frames 1999 --vgm "$dir/before.vgm" >/dev/null || fail "before: exit $?"
  "$capture" --from 2000 --frames 9400 --vgm "$dir/later.vgm" >/dev/null || fail "later: exit $?"
  "$py" - "$dir/whole.vgm" "$dir/before.vgm" "$dir/later.vgm" "$pass_seconds" <<'PY' || fail "loop"
import sys, vgm_file
whole, before, later = (vgm_file.read(p) for p in sys.argv[1:4])
pass_ = float(sys.argv[4])
song_start = whole.writes[0][0]  # the first write, where the whole run loops
at = [w for w in later.writes if w[1] == later.loop]
assert len(at) == 1, f"the loop offset {later.loop} is at no write"
loop_sample = at[0][0]
first_of_moment = min(w[1] for w in later.writes if w[0] == loop_sample)
restart = before.samples + loop_sample  # on the run's clock: frame 2000 starts at the first's end
seconds = (restart - song_start) / 44100
print(f"song start {song_start}, restart {restart}: a pass of {seconds:.4f} s; "
      f"loop for {later.loop_samples} of {later.samples} samples")
sys.exit(not (abs(seconds - pass_) < 0.05 and later.loop == first_of_moment and
              later.loop_samples == later.samples - loop_sample))
PY
  # From frame 2000: the registers as they stand there at sample 0, then
  # the whole run's writes from there, each on its sample less the start's.
  "$capture" --from 2000 --frames 4500 --vgm "$dir/from.vgm" >/dev/null || fail "from: exit $?"
  "$py" - "$dir/whole.vgm" "$dir/before.vgm" "$dir/from.vgm" <<'PY' || fail "from frame 2000"
import sys, vgm_file
whole, before, part = (vgm_file.read(p) for p in sys.argv[1:4])
start = before.samples
state = {}
for sample, _, reg, value in whole.writes:
    if sample < start:
        state[reg] = value
opening = [(r, v) for s, _, r, v in part.writes[:len(state)] if s == 0]
rest = [(s + start, r, v) for s, _, r, v in part.writes[len(state):]]
later = [(s, r, v) for s, _, r, v in whole.writes if s >= start]
print(f"{len(opening)} registers at the start, {len(rest)} writes after, "
      f"{part.samples} samples of {whole.samples} from {start}")
sys.exit(not (opening == sorted(state.items()) and rest == later and
              part.samples == whole.samples - start))
PY
  # Into a pipe, which cannot seek: held to the end, the same bytes.
  # Into a named pipe (standard output carries the intro's own bytes, so it
  # is no place for an output).
  mkfifo "$dir/pipe"
  cat "$dir/pipe" >"$dir/piped.vgm" &
  "$capture" --frames 4500 --vgm "$dir/pipe" || fail "into a pipe: exit $?"
  wait
  cmp "$dir/piped.vgm" "$dir/whole.vgm" || fail "through a pipe: not the file's bytes"
  # No whole pass in the recording: no loop point.
  for opts in "--frames 4400" "--from 2000 --frames 6000" "--frames 4500 --no-card"; do
    # shellcheck disable=SC2086  # the options are words
    "$capture" $opts --vgm "$dir/short.vgm" >/dev/null || fail "$opts: exit $?"
    "$py" -c "import sys, vgm_file; v = vgm_file.read(sys.argv[1]); print(sys.argv[2], v.loop, v.loop_samples, v.samples); sys.exit(v.loop != 0 or v.loop_samples != 0)" \
      "$dir/short.vgm" "$opts" || fail "$opts: a loop point"
  done
  ;;
interrupt)
  # Ctrl+C on an endless run: exit 130, and the log of a --frames run to
  # the frame it stopped at, byte for byte.
  "$capture" --vgm "$dir/i.vgm" --dro "$dir/i.dro" >/dev/null 2>"$dir/err" </dev/null &
  pid=$!
  started+=("$pid")
  sleep 2
  kill -INT "$pid"
  wait "$pid"
  code=$?
  [ "$code" = 130 ] || fail "exit code $code, not 130: $(cat "$dir/err")"
  frame=$(sed -n 's/^novaris-capture: stopped by Ctrl+C at the end of frame \([0-9]*\);.*$/\1/p' "$dir/err")
  [ -n "$frame" ] || fail "no frame in the line: $(cat "$dir/err")"
  "$capture" --frames "${frame:-1}" --vgm "$dir/ref.vgm" >/dev/null || fail "--frames $frame: exit $?"
  cmp "$dir/i.vgm" "$dir/ref.vgm" || fail "the log is not that of --frames $frame"
  "$py" "$here/vgm_file.py" "$dir/i.vgm" >/dev/null || fail "not a whole VGM"
  [ -z "$(find "$dir" -name '.*')" ] || fail "temporary files left"
  ;;
mkv)
  # FFV1 version 3, each slice with its CRC, every frame a key frame, and
  # Matroska that MediaConch's own checks pass. MediaConch keeps a database
  # in the home folder: a folder of the test's own.
  export HOME=$dir/home
  "$capture" --frames 30 --video "$dir/v.mkv" >/dev/null || fail "capture exit $?"
  conch() { mediaconch "$@" 2>&1 | tr -d "\r" | head -n 20; }
  out=$(conch "$dir/v.mkv")
  [ "$out" = "pass! $dir/v.mkv" ] || fail "MediaConch's checks: $out"
  out=$(conch -p "$here/ffv1_archive_policy.xml" "$dir/v.mkv")
  [ "$out" = "pass! $dir/v.mkv" ] || fail "the archive policy: $out"
  # The policy tells: FFV1 of version 1 without CRCs fails it.
  ffmpeg -v error -f lavfi -i testsrc=size=320x200:rate=70 -f lavfi -i sine -frames:v 5 \
    -t 0.1 -c:v ffv1 -level 1 -g 1 -c:a flac "$dir/old.mkv" || fail "ffmpeg"
  out=$(conch -p "$here/ffv1_archive_policy.xml" "$dir/old.mkv")
  case $out in
  "fail! $dir/old.mkv"*"version 3"*"slice CRCs"*) ;;
  *) fail "the policy passes FFV1 version 1: $out" ;;
  esac
  ;;
*)
  fail "unknown case $case"
  ;;
esac
finish
