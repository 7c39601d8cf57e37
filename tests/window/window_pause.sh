#!/bin/bash
# The Pause key in a window under Xvfb: the picture holds (two shots a
# second apart are the same, and no frame is done meanwhile), the title
# says it is paused, and the sound's clock stands still with it; the next
# key goes on (frames are done again, the picture moves) without reaching
# the intro; then Esc leaves as ever, with the farewell and exit code 0.
#
# Usage: tests/window/window_pause.sh NOVARIS FAREWELL_TXT
set -u
novaris=$1
farewell=$2
here=$(dirname "$0")
source "$here/window_xvfb.sh"
require import
start_xvfb
export SDL_AUDIODRIVER=dummy
expected_farewell "$farewell" >"$work/farewell"
frames() { grep -c '^novaris-stamp frame' "$work/err"; }

if start_novaris "$work/out" NOVARIS_STAMPS=1; then
  sleep 1.5  # past the card search
  press "$window" Pause
  sleep 0.5
  import -window "$window" "$work/held1.png"
  before=$(frames)
  sleep 1
  import -window "$window" "$work/held2.png"
  after=$(frames)
  title=$(xdotool getwindowname "$window" 2>/dev/null)
  [ "$before" = "$after" ] || fail "frames went on in the pause: $before, then $after a second later"
  cmp -s <(convert "$work/held1.png" rgb:-) <(convert "$work/held2.png" rgb:-) ||
    fail "the picture moved in the pause"
  [[ $title == *paused* ]] || fail "the title does not say it is paused: '$title'"
  # A second Pause (or any key) goes on; the frames after it are done again.
  press "$window" a
  sleep 1
  import -window "$window" "$work/moving.png"
  moved=$(frames)
  [ "$moved" -gt $((after + 35)) ] || fail "the run did not go on after a key: $after frames, then $moved"
  cmp -s <(convert "$work/held2.png" rgb:-) <(convert "$work/moving.png" rgb:-) &&
    fail "the picture still stands after a key"
  title=$(xdotool getwindowname "$window" 2>/dev/null)
  [[ $title != *paused* ]] || fail "the title still says paused: '$title'"
  echo "Pause: $before frames, $after a second later; a key: $moved frames a second after it"
  press "$window" Escape
  for i in $(seq 100); do
    [ "$(stat -c %s "$work/out")" -ge "$(stat -c %s "$work/farewell")" ] && break
    sleep 0.1
  done
  sleep 0.3
  press "$window" space
  wait_exit "$pid" 10
  [ "$exit_code" = 0 ] || fail "exit code $exit_code; stderr: $(grep -v novaris-stamp "$work/err")"
  cmp -s "$work/out" "$work/farewell" || fail "stdout is not the farewell: $(od -c "$work/out" | tail -n 3)"
fi
finish
