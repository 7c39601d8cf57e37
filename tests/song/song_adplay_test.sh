#!/bin/sh
# Plays an HSC module once through Debian's adplay, on its Nuked OPL3
# emulator, into a WAV file, and checks what comes out: adplug took it for
# an HSC-Tracker module, it lasts about a minute (55..72 s), it is not
# silent anywhere (every whole second has some level), and it does not clip.
#
# Usage: song_adplay_test.sh MODULE
#   MODULE is data/song.hsc, or the bytes `novaris-capture --song FILE` wrote.
set -eu

module=${1:?usage: song_adplay_test.sh MODULE}
[ -f "$module" ] || { echo "FAIL: no module at $module"; exit 1; }
command -v adplay >/dev/null 2>&1 || { echo "FAIL: adplay is missing (apt-get install adplay)"; exit 1; }
[ -x /usr/bin/python3 ] || { echo "FAIL: /usr/bin/python3 is missing"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# adplug chooses its HSC loader by the file name's extension.
cp "$module" "$work/song.hsc"
if ! adplay --once --emulator=nuked --output=disk --device="$work/song.wav" \
    "$work/song.hsc" >"$work/adplay.log" 2>&1; then
  echo "FAIL: adplay exited with an error:"; cat "$work/adplay.log"; exit 1
fi
if ! grep -q '^Type *: HSC' "$work/adplay.log"; then
  echo "FAIL: adplay did not play it as an HSC module:"; cat "$work/adplay.log"; exit 1
fi

/usr/bin/python3 - "$work/song.wav" <<'EOF'
import array
import sys
import wave

MIN_SECONDS, MAX_SECONDS = 55.0, 72.0
MIN_RMS = 0.01              # whole song, relative to full scale
MIN_SECOND_RMS = 0.002      # every whole second (about -54 dBFS)
FULL = 32768.0

with wave.open(sys.argv[1]) as w:
    if w.getsampwidth() != 2:
        sys.exit(f"FAIL: expected 16-bit samples, got {8 * w.getsampwidth()}-bit")
    rate, channels = w.getframerate(), w.getnchannels()
    samples = array.array("h", w.readframes(w.getnframes()))
if sys.byteorder == "big":
    samples.byteswap()

seconds = len(samples) / channels / rate
peak = max(samples, default=0), min(samples, default=0)
total = sum(s * s for s in samples)
rms = (total / max(len(samples), 1)) ** 0.5 / FULL
per_second = rate * channels
quietest = min(
    ((sum(s * s for s in samples[i:i + per_second]) / per_second) ** 0.5 / FULL, i // per_second)
    for i in range(0, len(samples) - per_second + 1, per_second))
clipped = sum(1 for s in samples if s >= 32767 or s <= -32768)

print(f"length {seconds:.2f} s, peak {max(peak[0], -peak[1]) / FULL:.3f}, "
      f"rms {rms:.4f}, quietest second {quietest[0]:.4f} (at {quietest[1]} s), "
      f"clipped samples {clipped}")
failures = []
if not MIN_SECONDS <= seconds <= MAX_SECONDS:
    failures.append(f"length {seconds:.2f} s is outside {MIN_SECONDS}..{MAX_SECONDS} s")
if rms < MIN_RMS:
    failures.append(f"rms {rms:.4f} is below {MIN_RMS}: the song is (nearly) silent")
if quietest[0] < MIN_SECOND_RMS:
    failures.append(f"second {quietest[1]} is silent (rms {quietest[0]:.4f})")
if clipped:
    failures.append(f"{clipped} samples are at full scale: the mix clips")
for failure in failures:
    print("FAIL: " + failure)
sys.exit(1 if failures else 0)
EOF
echo "PASS: adplay plays $module"
