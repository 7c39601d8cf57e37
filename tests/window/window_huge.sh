#!/bin/bash
# novaris in a window resized to 23,200 x 23,200 under Xvfb, larger than any
# picture that can be had (its surface alone would be over 2 GB): the frames
# are not shown meanwhile, one line on stderr says so, and the intro goes on;
# back at a drawable size the window shows the intro again, and Esc ends it
# with exit code 0 and the whole farewell.
#
# Usage: tests/window_huge.sh NOVARIS FAREWELL_TXT
set -u
novaris=$1
farewell=$2
source "$(dirname "$0")/window_xvfb.sh"
start_xvfb
require import
expected_farewell "$farewell" >"$work/expected"

start_novaris "$work/out" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null || finish
sleep 0.3
xdotool windowsize "$window" 23200 23200
sleep 1
if ! kill -0 "$pid" 2>/dev/null; then
  fail "the intro ended at 23,200 x 23,200; stderr: $(cat "$work/err")"
  finish
fi
grep -q 'cannot draw the window at 23200 x 23200' "$work/err" ||
  fail "stderr does not say the picture is not shown: $(cat "$work/err")"
xdotool windowsize "$window" 640 480
sleep 0.5
# Shown again: the two pictures 0.3 s apart differ (the intro still moves).
import -window "$window" "$work/a.png" 2>/dev/null
sleep 0.3
import -window "$window" "$work/b.png" 2>/dev/null
size=$(identify -format '%wx%h' "$work/a.png" 2>/dev/null)
[ "$size" = 640x480 ] || fail "the window is $size, not 640x480"
differing=$(compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1)
[ "${differing%% *}" != 0 ] || fail "the picture stands still after the window was made smaller"
press "$window" Escape
wait_exit "$pid" 15
[ "$exit_code" = 0 ] || fail "exit code $exit_code; stderr: $(cat "$work/err")"
cmp -s "$work/out" "$work/expected" || fail "stdout is not the farewell: $(od -c "$work/out" | head -n 3)"
echo "stderr: $(cat "$work/err")"
finish
