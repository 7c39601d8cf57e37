#!/bin/bash
# novaris in a window under Xvfb, as a person sees it: the separator, the
# textured picture, the blue logo and the lit advert line; the same after the
# window is resized to an odd shape (letterboxed); then Esc: exit code 0 and
# exactly the farewell bytes on stdout.
#
# Usage: tests/window_e2e.sh NOVARIS FAREWELL_TXT
# SDL_RENDER_DRIVER in the environment chooses the drawing path, as for
# novaris itself.
set -u
novaris=$1
farewell=$2
here=$(dirname "$0")
source "$here/window_xvfb.sh"
require xwd convert python3
start_xvfb

start_novaris "$work/out" || finish

# Checks a screenshot of the window; the picture may still be coming up, so
# up to five tries a quarter of a second apart.
check_screenshot() {
  local name=$1 try
  for try in 1 2 3 4 5; do
    if xwd -silent -id "$window" | convert xwd:- -type TrueColor "$work/$name.ppm" 2>"$work/convert.log" &&
      python3 "$here/window_screenshot.py" "$work/$name.ppm" >"$work/$name.log" 2>&1; then
      cat "$work/$name.log"
      return 0
    fi
    sleep 0.25
  done
  fail "$name: $(cat "$work/$name.log" "$work/convert.log" 2>/dev/null)"
  cp "$work/$name.ppm" "${TMPDIR:-/tmp}/novaris-window-$name.ppm" 2>/dev/null &&
    echo "the screenshot is kept as ${TMPDIR:-/tmp}/novaris-window-$name.ppm"
}

sleep 1.5
geometry=$(xdotool getwindowgeometry "$window" | awk '/Geometry:/ { print $2 }')
[ "$geometry" = 960x720 ] || fail "the window opened at $geometry, not 960x720"
check_screenshot default

# An odd size: the picture keeps 4:3 between black bars.
xdotool windowsize "$window" 1000 700
sleep 0.5
check_screenshot resized

press "$window" Escape
wait_exit "$pid" 15
[ "$exit_code" = 0 ] || fail "exit code after Esc: $exit_code; stderr: $(cat "$work/err")"
expected_farewell "$farewell" >"$work/expected"
[ "$(stat -c %s "$work/expected")" = 145 ] || fail "the farewell built from $farewell is not 145 bytes"
cmp -s "$work/out" "$work/expected" ||
  fail "stdout is not the farewell: $(od -c "$work/out" | head -n 5)"
if xdotool search --name "$window_title" >/dev/null 2>&1; then
  fail "a window is still there after the program ended"
fi
finish
