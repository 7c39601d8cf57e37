#!/bin/bash
# novaris started with standard input, output or error closed, in a window
# under Xvfb: descriptors 0-2 are /dev/null by the time the window is up (so
# neither the X connection nor anything else took one of them), and Esc ends
# the run with exit code 0 in good time. Without a sound device, so that the
# "no sound output" line is written at start-up.
#
# Usage: tests/window_descriptors.sh NOVARIS
set -u
novaris=$1
source "$(dirname "$0")/window_xvfb.sh"
start_xvfb
export SDL_AUDIODRIVER=no-such-driver

for fd in 0 1 2; do
  case $fd in
    0) "$novaris" <&- >"$work/out" 2>"$work/err" & ;;
    1) "$novaris" >&- 2>"$work/err" & ;;
    2) "$novaris" >"$work/out" 2>&- & ;;
  esac
  pid=$!
  started_pids+=("$pid")
  if ! window=$(find_window "$pid"); then
    fail "fd $fd closed: no window within 20 s"
    continue
  fi
  target=$(readlink "/proc/$pid/fd/$fd")
  [ "$target" = /dev/null ] || fail "fd $fd closed: descriptor $fd is $target, not /dev/null"
  # Past the card search (half a second without a card): a key pressed and
  # released inside a wait leaves only its release in the port.
  sleep 1
  press "$window" Escape
  wait_exit "$pid" 15
  [ "$exit_code" = 0 ] || fail "fd $fd closed: exit code $exit_code"
  echo "fd $fd closed: descriptor $fd was $target; exit code $exit_code"
done
finish
