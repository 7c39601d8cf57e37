#!/bin/bash
# Fullscreen under Xvfb without a window manager (nobody answers a request
# for fullscreen there): `novaris --fullscreen` takes the whole 1280 x 1024
# screen itself, and the screen shows the picture whole, 4:3, 1280 x 960
# between black bars of 32 rows; F11 gives the window back at its size and
# takes the screen again; after Esc the text screen is letterboxed the same
# way, pixel for pixel as the text screen's own drawing scaled to 1280 x 960.
#
# Usage: tests/window_fullscreen.sh NOVARIS FAREWELL_TXT TEXT_SCREEN_PICTURE
set -u
novaris=$1
farewell=$2
picture_tool=$3
here=$(dirname "$0")
source "$here/window_xvfb.sh"
require xwd convert compare python3
start_xvfb
expected_farewell "$farewell" >"$work/farewell"
"$picture_tool" "$work/farewell" 1280 960 "$work/text" || fail "cannot draw the expected text screen"

geometry() { xdotool getwindowgeometry "$window" | awk '/Position:/ { p = $2 } /Geometry:/ { print p " " $2 }'; }

root_shot() { xwd -silent -root | convert xwd:- -type TrueColor "$work/$1.ppm" 2>/dev/null; }

# The whole screen shows the intro's picture whole: the checks of a window's
# screenshot, and the picture's top edge right under the 32-row bar.
check_picture() {
  local name=$1 try
  for try in 1 2 3 4 5; do
    root_shot "$name"
    if python3 "$here/window_screenshot.py" "$work/$name.ppm" >"$work/$name.log" 2>&1 &&
      python3 - "$work/$name.ppm" >>"$work/$name.log" 2>&1 <<'PY'; then
import sys
lines = [l for l in open(sys.argv[1], 'rb').read().split(b'\n', 4) if not l.startswith(b'#')]
width, height = map(int, lines[1].split())
pixels = b'\n'.join(lines[3:])
def lit(y):
    row = pixels[y * width * 3:(y + 1) * width * 3]
    return sum(1 for x in range(width) if max(row[3 * x:3 * x + 3]) > 16)
if (width, height) != (1280, 1024): sys.exit(f'the screen is {width}x{height}')
if lit(31) != 0: sys.exit(f'row 31, in the bar, has {lit(31)} lit pixels')
if lit(32) < width // 2: sys.exit(f'row 32, the picture\'s first, has only {lit(32)} lit pixels')
print('the picture starts at row 32')
PY
      cat "$work/$name.log"
      return 0
    fi
    sleep 0.25
  done
  fail "$name: $(cat "$work/$name.log")"
}

SDL_AUDIODRIVER=dummy "$novaris" --fullscreen >"$work/out" 2>"$work/err" &
pid=$!
started_pids+=("$pid")
window=$(find_window) || {
  echo "FAIL: no window within 20 s; stderr: $(cat "$work/err")"
  exit 1
}
sleep 1
[ "$(geometry)" = "0,0 1280x1024" ] || fail "--fullscreen: the window is at $(geometry), not 0,0 1280x1024"
check_picture fullscreen

press "$window" F11
sleep 0.7
[ "$(geometry | cut -d' ' -f2)" = 960x720 ] || fail "F11: the window is $(geometry), not 960x720"
press "$window" F11
sleep 0.7
[ "$(geometry)" = "0,0 1280x1024" ] || fail "F11 twice: the window is at $(geometry), not 0,0 1280x1024"
check_picture fullscreen-again

press "$window" Escape
for i in $(seq 150); do
  [ "$(stat -c %s "$work/out")" -ge 145 ] && break
  sleep 0.1
done
sleep 0.3
matched=
for try in 1 2 3 4 5; do
  root_shot text
  convert "$work/text.ppm" -crop 1280x960+0+32 +repage "$work/text-picture.ppm"
  convert "$work/text.ppm" -crop 1280x32+0+0 +repage -format '%[fx:maxima]' info: >"$work/bar-top" 2>/dev/null
  on=$(compare -metric AE "$work/text-picture.ppm" "$work/text-on.ppm" null: 2>&1)
  off=$(compare -metric AE "$work/text-picture.ppm" "$work/text-off.ppm" null: 2>&1)
  if [ "$on" = 0 ] || [ "$off" = 0 ]; then
    matched=yes
    break
  fi
  sleep 0.2
done
[ -n "$matched" ] || fail "the text screen is not 1280 x 960 under a 32-row bar: $on / $off pixels differ"
[ "$(cat "$work/bar-top")" = 0 ] || fail "the bar above the text screen is not black"
[ -n "$matched" ] && echo "the text screen fills 1280 x 960 between the bars, pixel for pixel"
press "$window" space
wait_exit "$pid" 5
[ "$exit_code" = 0 ] || fail "exit code $exit_code; stderr: $(cat "$work/err")"
cmp -s "$work/out" "$work/farewell" || fail "stdout is not the farewell"
finish
