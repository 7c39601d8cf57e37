#!/bin/bash
# The capture's sound files: the register log as Debian's adplay plays it,
# FLAC, and a WAV whose length is not known in advance.
#
# Usage: capture_sound_test.sh CAPTURE
set -u
capture=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# shellcheck source=tests/support/checks.sh
. "$(dirname "$0")/../support/checks.sh"

# --dro: adplay renders the log to the WAV's length within 10 ms, and its
# level over time (per 0.25 s) follows the WAV's at 0.99 or better.
"$capture" --frames 1400 --esc-at 1000 --wav "$dir/run.wav" --dro "$dir/run.dro" >/dev/null ||
  fail "capture exit $?"
adplay -q --once --emulator=nuked --stereo --16bit --freq=44100 --output=disk \
  --device="$dir/adplay.wav" "$dir/run.dro" >"$dir/adplay.log" 2>&1 || fail "adplay: $(cat "$dir/adplay.log")"
python3 - "$dir/run.wav" "$dir/adplay.wav" <<'PY' || fail "the log does not sound like the WAV"
import array, sys, wave

def load(path):
    with wave.open(path) as w:
        assert (w.getframerate(), w.getsampwidth()) == (44100, 2), path
        samples = array.array("h", w.readframes(w.getnframes()))
        return samples, w.getnchannels()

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
sys.exit(abs(ours_s - theirs_s) > 0.010 or corr < 0.99 or n < 60)
PY

# FLAC by the name's ending, the same samples.
"$capture" --frames 300 --wav "$dir/a.wav" >/dev/null || fail "wav exit $?"
"$capture" --frames 300 --wav "$dir/a.flac" >/dev/null || fail "flac exit $?"
[ "$(head -c 4 "$dir/a.flac")" = fLaC ] || fail "not a FLAC file"
cmp <(tail -c +45 "$dir/a.wav") <(ffmpeg -v error -i "$dir/a.flac" -f s16le -) ||
  fail "FLAC samples differ from the WAV's"

# A run whose end is not known in advance (a 0 in the port ends it) may
# outgrow a WAV's 4 GiB: it starts as RF64 and, staying small, becomes a
# WAV with the header room RF64 needs. The samples are those of the same
# run with a known end, whose file is a plain WAV.
"$capture" --key 65:0 --wav "$dir/open.wav" >/dev/null || fail "open-ended exit $?"
"$capture" --key 65:0 --frames 100000 --wav "$dir/known.wav" >/dev/null || fail "known exit $?"
python3 - "$dir/open.wav" "$dir/known.wav" <<'PY' || fail "WAV headers"
import struct, sys
open_, known = (open(p, "rb").read() for p in sys.argv[1:])
assert open_[:4] == b"RIFF" and open_[8:16] == b"WAVEJUNK", open_[:16]
assert struct.unpack("<I", open_[4:8])[0] == len(open_) - 8
assert known[:4] == b"RIFF" and known[8:16] == b"WAVEfmt ", known[:16]
assert struct.unpack("<I", known[40:44])[0] == len(known) - 44
PY
cmp <(ffmpeg -v error -i "$dir/open.wav" -f s16le -) <(tail -c +45 "$dir/known.wav") ||
  fail "open-ended samples differ"

finish
