#!/bin/bash
# novaris.exe under Wine, on Xvfb with a window manager (openbox), as a
# person on Windows sees and hears it. With its sound going to a file (SDL's
# disk driver): the window opens at 960 x 720 and shows exactly a frame of
# the intro (the native capture's) at the centres of its pixels; F12 saves
# one too, in the pictures folder Windows names; Esc fades the song; the
# text screen shows the farewell; after a key, exit code 0 and exactly the
# 145 bytes of the farewell on standard output. Then with Wine's sound
# through a null ALSA device (the sound output opens, nothing said about
# it), closing the window (WM_CLOSE) during the intro ends it the same way,
# and so does another X client destroying the window, during the intro and
# on the text screen.
#
# Usage: windows_e2e.sh NOVARIS_EXE WINE_RUN FAREWELL_TXT NATIVE_CAPTURE NATIVE_TEXT_SCREEN_PICTURE
set -u
exe=$1
wine_run=$2
farewell=$3
capture=$4
picture_tool=$5
here=$(cd "$(dirname "$0")" && pwd)
window_tests=$here/../window
# A Wine prefix of this test's own (wine_run.sh makes it on first use): a
# Wine program's windows go to the X display its prefix's server first
# used, and the other tests' programs run under Wine with no display at all.
# Whatever Wine left running there from before is ended first, and at the
# end.
export WINEPREFIX=$(cd "$here/../.." && pwd)/build/windows-wine-e2e
wineserver -k 2>/dev/null
trap 'cleanup; wineserver -k 2>/dev/null' EXIT
source "$window_tests/window_xvfb.sh"
require xwd xprop convert compare python3 /usr/bin/python3 openbox wine
start_xvfb

# The window manager, and the moment it has taken the screen.
openbox --sm-disable >"$work/openbox.log" 2>&1 &
started_pids+=($!)
wm_up() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
for i in $(seq 100); do
  wm_up && break
  sleep 0.1
done
wm_up || fail "openbox did not take the screen: $(cat "$work/openbox.log")"

# The prefix made (on first use: some 10 s) before anything is timed.
"$wine_run" "$exe" --version >"$work/version" 2>&1 || fail "novaris.exe --version: $(cat "$work/version")"
# The host's options as on Linux, their lines ended by LF alone.
grep -qx 'novaris [0-9.]*' "$work/version" && ! grep -q $'\r' "$work/version" ||
  fail "--version wrote $(od -c "$work/version" | head -n 2)"
"$wine_run" "$exe" --no-such-option >"$work/bad.out" 2>"$work/bad.err"
bad=$?
[ "$bad" = 2 ] && [ ! -s "$work/bad.out" ] && grep -q '^novaris: ' "$work/bad.err" ||
  fail "an unknown option: exit code $bad, stdout '$(cat "$work/bad.out")', stderr '$(cat "$work/bad.err")'"

# start_novaris starts "$novaris": novaris.exe through Wine.
novaris=$work/novaris
printf '#!/bin/sh\nexec "%s" "%s" "$@"\n' "$wine_run" "$exe" >"$novaris"
chmod +x "$novaris"
windows_path() { echo "Z:${1//\//\\}"; }
expected_farewell "$farewell" >"$work/expected"
[ "$(stat -c %s "$work/expected")" = 145 ] || fail "the farewell built from $farewell is not 145 bytes"

# Waits for the farewell's bytes on $1 (the intro has ended) for up to $2 s.
wait_farewell() {
  for i in $(seq $(($2 * 10))); do
    [ "$(stat -c %s "$1")" -ge 145 ] && return 0
    sleep 0.1
  done
  return 1
}

picture_is_frame() {  # picture_is_frame NAME PNG DUMP
  if shown=$(/usr/bin/python3 "$window_tests/frame_of_picture.py" "$3" "$2" 2>"$work/$1.err"); then
    echo "$1: frame $shown of the intro"
  else
    fail "$1: $(cat "$work/$1.err")"
  fi
}

echo "== the intro, F12, Esc, the text screen, a key"
launched=$(date +%s%N)
start_novaris "$work/out" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$(windows_path "$work/sound.raw")" ||
  finish
sleep 2
geometry=$(xdotool getwindowgeometry "$window" | awk '/Geometry:/ { print $2 }')
[ "$geometry" = 960x720 ] || fail "the window opened at $geometry, not 960x720"
xwd -silent -id "$window" | convert xwd:- -type TrueColor "$work/window.png"
press "$window" F12
for i in $(seq 50); do
  grep -q '^novaris: saved the picture as ' "$work/err" && break
  sleep 0.1
done
saved=$(sed -n 's/^novaris: saved the picture as //p' "$work/err")
elapsed=$((($(date +%s%N) - launched) / 1000000))
"$capture" --frames $((elapsed * 70 / 1000 + 70)) --dump "$work/frames.bin" >/dev/null ||
  fail "the capture did not run"
picture_is_frame "the window" "$work/window.png" "$work/frames.bin"
if [ -z "$saved" ]; then
  fail "F12 saved no picture: $(cat "$work/err")"
else
  # C:\users\NAME\Pictures/novaris-....png, in the build's Wine prefix.
  user_folder=${saved#C:\\users\\}
  picture=$WINEPREFIX/drive_c/users/${user_folder//\\//}
  [[ $saved =~ ^C:\\users\\[^\\]+\\Pictures/novaris-[0-9]{8}-[0-9]{6}(-[0-9]+)?\.png$ ]] ||
    fail "F12's picture $saved is not in the pictures folder"
  picture_is_frame "F12's picture" "$picture" "$work/frames.bin"
  rm -f "$picture"
fi

press "$window" Escape
wait_farewell "$work/out" 10 || fail "no farewell within 10 s of Esc"
"$picture_tool" "$work/expected" 960 720 "$work/text" || fail "cannot draw the expected text screen"
matched=
for try in 1 2 3 4 5; do
  sleep 0.25
  xwd -silent -id "$window" | convert xwd:- -type TrueColor "$work/text.ppm" 2>/dev/null
  on=$(compare -metric AE -fuzz 20% "$work/text.ppm" "$work/text-on.ppm" null: 2>&1)
  off=$(compare -metric AE -fuzz 20% "$work/text.ppm" "$work/text-off.ppm" null: 2>&1)
  if [ "$on" = 0 ] || [ "$off" = 0 ]; then matched=yes; break; fi
done
[ -n "$matched" ] && echo "the text screen is on show" ||
  fail "the window does not show the text screen: $on / $off pixels differ"
end_text_screen "$pid" "$window" 5
[ "$exit_code" = 0 ] || fail "exit code after Esc and a key: $exit_code; stderr: $(cat "$work/err")"
cmp -s "$work/out" "$work/expected" || fail "stdout is not the farewell: $(od -c "$work/out" | head -n 5)"
# The song until Esc, then its fade over two seconds to (nearly) nothing.
python3 - "$work/sound.raw" <<'PY' || fail "the song and its fade are not as they should be"
import array, math, sys
s = array.array('h', open(sys.argv[1], 'rb').read())[0::2]
rate = 44100
heard = [i for i, v in enumerate(s) if v != 0]
if not heard:
    sys.exit("nothing was heard")
last = heard[-1] / rate
def rms(a, b):
    part = s[max(0, int(a * rate)):int(b * rate)]
    return math.sqrt(sum(v * v for v in part) / len(part)) if part else 0.0
before, start, end = rms(last - 4.0, last - 2.0), rms(last - 2.0, last - 1.75), rms(last - 0.25, last)
print(f"sound: heard for {last:.2f} s; level before the fade {before:.0f}, "
      f"at its start {start:.0f}, at its end {end:.0f}")
if before < 300 or not end < 0.3 * start:
    sys.exit(1)
PY

echo "== closing the window during the intro, sound through Wine"
printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' >"$work/asound.conf"
start_novaris "$work/out2" ALSA_CONFIG_PATH="/usr/share/alsa/alsa.conf:$work/asound.conf" || finish
sleep 2
python3 "$window_tests/close_window.py" "$window" || fail "cannot ask the window to close"
wait_exit "$pid" 10
[ "$exit_code" = 0 ] || fail "exit code after closing the window: $exit_code; stderr: $(cat "$work/err")"
cmp -s "$work/out2" "$work/expected" || fail "stdout is not the farewell: $(od -c "$work/out2" | head -n 5)"
[ ! -s "$work/err" ] || fail "novaris said something with a sound output there: $(cat "$work/err")"

# Another X client destroys the window (xdotool's windowclose), during the
# intro and on the text screen: the program ends as after a close.
for when in intro "text screen"; do
  echo "== the window destroyed from outside, $when"
  start_novaris "$work/out3" SDL_AUDIODRIVER=dummy || finish
  sleep 2
  if [ "$when" = "text screen" ]; then
    press "$window" Escape
    wait_farewell "$work/out3" 10 || fail "$when: no farewell within 10 s of Esc"
  fi
  xdotool windowclose "$window" 2>/dev/null || fail "$when: cannot destroy the window"
  wait_exit "$pid" 10
  [ "$exit_code" = 0 ] || fail "$when: exit code after the window was destroyed: $exit_code; stderr: $(cat "$work/err")"
  cmp -s "$work/out3" "$work/expected" || fail "$when: stdout is not the farewell: $(od -c "$work/out3" | head -n 5)"
done
if xdotool search --name "$window_title" >/dev/null 2>&1; then
  fail "a window is still there after the program ended"
fi
finish
