#!/bin/bash
# The real novaris in a window under Xvfb, its sound going to SDL's disk
# audio driver: the song is heard from start-up on, Esc fades it over two
# seconds, the process ends with exit code 0 and nothing sounds after.
set -u
novaris=$1
for tool in Xvfb xdotool python3; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (run ./setup.sh --test)"; exit 1; }
done
dir=$(mktemp -d)
display=""
cleanup() {
  [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT

# A free display number.
for n in $(seq 140 199); do
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || { display=":$n"; break; }
done
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done

DISPLAY=$display SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$dir/sound.raw" \
  "$novaris" >"$dir/out" 2>"$dir/err" &
pid=$!
sleep 4
window=$(DISPLAY=$display xdotool search --name "NoVaRiS KeLTHaRa" | head -n1)
[ -n "$window" ] || { echo "FAIL: no window"; cat "$dir/err"; exit 1; }
DISPLAY=$display xdotool key --window "$window" Escape
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then echo "FAIL: still running 10 s after Esc"; exit 1; fi
wait "$pid"
code=$?
pid=""
[ "$code" = 0 ] || { echo "FAIL: exit code $code"; cat "$dir/err"; exit 1; }
[ "$(stat -c %s "$dir/out")" = 145 ] || { echo "FAIL: farewell is not 145 bytes"; exit 1; }
size=$(stat -c %s "$dir/sound.raw")
sleep 0.5
[ "$(stat -c %s "$dir/sound.raw")" = "$size" ] || { echo "FAIL: sound goes on after the exit"; exit 1; }

# 16-bit stereo at 44,100 Hz, as the program opens the device.
/usr/bin/python3 - "$dir/sound.raw" <<'PY'
import array, math, sys
s = array.array('h', open(sys.argv[1], 'rb').read())[0::2]
rate = 44100
def rms(a, b):
    part = s[int(a * rate):int(b * rate)]
    return math.sqrt(sum(v * v for v in part) / len(part)) if part else 0.0
total = len(s) / rate
last = max(i for i, v in enumerate(s) if v != 0) / rate
print(f"sound: {total:.2f} s written, last sound at {last:.2f} s")
problems = []
if rms(0.3, 2.3) < 300: problems.append("the song is not heard from start-up on")
steady = rms(last - 4.0, last - 2.0)
quarters = [rms(last - 2.0 + q * 0.25, last - 1.75 + q * 0.25) for q in range(8)]
print("level before the fade %.0f, over the fade %s" % (steady, " ".join("%.0f" % q for q in quarters)))
if not quarters[7] < 0.3 * quarters[0]: problems.append("the level does not fall over the last 2 s")
if not quarters[7] > 0.005 * steady: problems.append("the song faded out well before the stop")
if total - last > 1.0: problems.append("silence after the stop lasts too long: %.2f s" % (total - last))
if problems:
    print("FAIL: " + "; ".join(problems)); sys.exit(1)
PY
[ $? = 0 ] || exit 1
echo "window sound: all checks passed"
