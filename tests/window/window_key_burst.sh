#!/bin/bash
# Keys in a burst, in a window under Xvfb: 20 taps sent at once (as a
# stalled desktop or a fast typist delivers them), then Esc pressed and
# held, or Esc tapped in the same burst. Either way the intro sees Esc at
# its next read, fades and writes the farewell; a key then ends the text
# screen with exit code 0 and exactly the farewell on stdout. (When the port
# let one queued event in a frame and dropped what did not fit, the Esc
# after a burst was lost and the intro ran on.)
#
# Usage: tests/window_key_burst.sh NOVARIS FAREWELL_TXT
set -u
novaris=$1
farewell=$2
here=$(dirname "$0")
source "$here/window_xvfb.sh"
start_xvfb
export SDL_AUDIODRIVER=dummy
expected_farewell "$farewell" >"$work/farewell"
want=$(stat -c %s "$work/farewell")
taps=(a b c d e f g h i j k l m n o p q r s t)

for how in held tapped; do
  start_novaris "$work/out" || continue
  sleep 1  # past the card search: the intro reads the port every frame
  if [ "$how" = held ]; then
    xdotool key --window "$window" --delay 0 "${taps[@]}" 2>/dev/null
    xdotool keydown --window "$window" Escape 2>/dev/null
  else
    xdotool key --window "$window" --delay 0 "${taps[@]}" Escape 2>/dev/null
  fi
  for i in $(seq 150); do
    [ "$(stat -c %s "$work/out")" -ge "$want" ] && break
    sleep 0.1
  done
  xdotool keyup Escape 2>/dev/null || true
  if [ "$(stat -c %s "$work/out")" -lt "$want" ]; then
    fail "$how: 20 taps then Esc $how: stdout holds $(stat -c %s "$work/out") bytes 15 s later, not the farewell's $want"
    kill -TERM "$pid" 2>/dev/null
    wait_exit "$pid" 10
    continue
  fi
  sleep 0.3
  press "$window" space
  wait_exit "$pid" 10
  [ "$exit_code" = 0 ] || fail "$how: exit code $exit_code; stderr: $(cat "$work/err")"
  cmp -s "$work/out" "$work/farewell" ||
    fail "$how: stdout is not the farewell: $(od -c "$work/out" | tail -n 4)"
  echo "$how: 20 taps then Esc $how: the farewell, and exit code 0 after a key"
done
finish
