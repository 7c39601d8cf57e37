#!/bin/bash
# The real novaris in a window under Xvfb, its sound going to SDL's disk
# audio driver: the song is heard from start-up on, Esc fades it over two
# seconds, the process ends with exit code 0 and nothing sounds after.
set -u
novaris=$1
# shellcheck source=tests/window/window_xvfb.sh
. "$(dirname "$0")/window_xvfb.sh"
require python3
start_xvfb

start_novaris "$work/out" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/sound.raw" || finish
sleep 4
press "$window" Escape
wait_exit "$pid" 10
[ "$exit_code" = 0 ] || fail "exit code $exit_code: $(cat "$work/err")"
[ "$(stat -c %s "$work/out")" = 145 ] || fail "the farewell is not 145 bytes"
size=$(stat -c %s "$work/sound.raw")
sleep 0.5
[ "$(stat -c %s "$work/sound.raw")" = "$size" ] || fail "sound goes on after the exit"

# 16-bit stereo at 44,100 Hz, as the program opens the device.
python3 - "$work/sound.raw" <<'PY' || fail "the sound is not as it should be"
import array, math, sys
s = array.array('h', open(sys.argv[1], 'rb').read())[0::2]
rate = 44100
def rms(a, b):
    part = s[max(0, int(a * rate)):int(b * rate)]
    return math.sqrt(sum(v * v for v in part) / len(part)) if part else 0.0
total = len(s) / rate
heard = [i for i, v in enumerate(s) if v != 0]
if not heard:
    print("nothing was heard"); sys.exit(1)
first, last = heard[0] / rate, heard[-1] / rate
print(f"sound: {total:.2f} s written, heard from {first:.2f} s to {last:.2f} s")
problems = []
# The device opens before the window; the song starts once the intro has
# set up its picture, a moment later, and then plays on without a gap.
if first > 3.0: problems.append("the song starts late, at %.2f s" % first)
if rms(first, first + 2.0) < 300: problems.append("the song is not heard from start-up on")
quiet = [t for t in range(int(first), int(last - 2.0)) if rms(t, t + 1) < 50]
if quiet: problems.append("silent seconds in the song: %s" % quiet)
steady = rms(last - 4.0, last - 2.0)
quarters = [rms(last - 2.0 + q * 0.25, last - 1.75 + q * 0.25) for q in range(8)]
print("level before the fade %.0f, over the fade %s" % (steady, " ".join("%.0f" % q for q in quarters)))
if not quarters[7] < 0.3 * quarters[0]: problems.append("the level does not fall over the last 2 s")
if not quarters[7] > 0.005 * steady: problems.append("the song faded out well before the stop")
if total - last > 1.0: problems.append("silence after the stop lasts too long: %.2f s" % (total - last))
if problems:
    print("; ".join(problems)); sys.exit(1)
PY
finish
