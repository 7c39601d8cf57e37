#!/bin/bash
# novaris in a window resized under Xvfb to sizes larger than any picture
# that can be drawn: 23,200 x 23,200 (its surface alone would be over 2 GB),
# 33,000 x 33,000 and 46,341 x 46,341 (offsets into the surface past what an
# int holds). The frames are not shown meanwhile, one line on stderr says so
# for each size, and the intro goes on; back at a drawable size the window
# shows the intro again, and Esc, pressed while the window is too large,
# ends it with exit code 0 and the whole farewell.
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
# Each size: not drawn, said once, the intro alive; back at 640 x 480 the
# intro is shown again: two pictures 0.3 s apart differ (it still moves).
for size in 23200 33000 46341; do
  xdotool windowsize "$window" "$size" "$size"
  sleep 1
  if ! kill -0 "$pid" 2>/dev/null; then
    fail "the intro ended at $size x $size; stderr: $(cat "$work/err")"
    finish
  fi
  said=$(grep -c "cannot draw the window at $size x $size" "$work/err")
  [ "$said" = 1 ] || fail "$size x $size: said $said times that it is not shown: $(cat "$work/err")"
  xdotool windowsize "$window" 640 480
  sleep 0.5
  import -window "$window" "$work/a.png" 2>/dev/null
  sleep 0.3
  import -window "$window" "$work/b.png" 2>/dev/null
  shown=$(identify -format '%wx%h' "$work/a.png" 2>/dev/null)
  [ "$shown" = 640x480 ] || fail "after $size: the window is $shown, not 640x480"
  differing=$(compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1)
  [ "${differing%% *}" != 0 ] || fail "after $size: the picture stands still at 640 x 480"
done
# Esc ends it while the window is too large to draw in.
xdotool windowsize "$window" 46341 46341
sleep 0.5
press "$window" Escape
end_text_screen "$pid" "$window" 15
[ "$exit_code" = 0 ] || fail "exit code $exit_code; stderr: $(cat "$work/err")"
cmp -s "$work/out" "$work/expected" || fail "stdout is not the farewell: $(od -c "$work/out" | head -n 3)"
echo "stderr: $(cat "$work/err")"
finish
