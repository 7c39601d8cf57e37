#!/bin/bash
# novaris-term in tmux, in symbols: the pane's cells (capture-pane -e)
# against the capture's frame averaged per cell, at two sizes.
#
# Usage: terminal_tmux.sh NOVARIS_TERM NOVARIS_CAPTURE FAREWELL_TXT
set -u
term=$1
capture=$2
farewell=$3
work=$(mktemp -d)
socket="novaris-test-$$"
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=tests/support/checks.sh
. "$(dirname "$0")/../support/checks.sh"
# shellcheck source=tests/support/farewell.sh
. "$(dirname "$0")/../support/farewell.sh"
# shellcheck source=tests/terminal/freeze.sh
. "$(dirname "$0")/freeze.sh"
command -v tmux >/dev/null || { echo "FAIL: tmux is missing; ./setup.sh --test installs it"; exit 1; }
expected_farewell "$farewell" >"$work/expected"
here=$(dirname "$0")
# A cell's colour is its two colours mixed by its symbol's cover, the
# frame's the mean of its area: 34-38 dB here (the colours are rounded, and
# the cells' areas are rounded to whole pixels); a frame half a second
# away, the same scene, measures 15-16 dB.
bound=30

for size in 80x30 160x60; do
  dir=$work/$size
  mkdir -p "$dir"
  tmux -L "$socket" -f /dev/null new-session -d -s "$size" -x "${size%x*}" -y "${size#*x}" \
    "env COLORTERM=truecolor NOVARIS_STAMPS=1 '$term' >'$dir/out' 2>'$dir/err'; sleep 60"
  for i in $(seq 100); do
    shown=$(grep -c shown "$dir/err" 2>/dev/null)
    [ "${shown:-0}" -gt 70 ] && break
    sleep 0.1
  done
  pid=$(pgrep -n -f "^$term\$")
  [ -n "$pid" ] || { fail "$size: novaris-term did not start: $(cat "$dir/err")"; continue; }
  freeze "$pid" || { fail "$size: the writer was never caught between frames"; kill -CONT "$pid"; continue; }
  sleep 0.5
  tmux -L "$socket" capture-pane -p -e -N -t "$size" >"$dir/pane.txt"
  frame=$(grep '^novaris-stamp shown' "$dir/err" | tail -n1 | cut -d' ' -f3)
  place=$(grep '^novaris-stamp place' "$dir/err" | tail -n1 | cut -d' ' -f3-6)
  kill -CONT "$pid"
  control=$((frame + 35))
  "$capture" --frames "$control" --png "$dir/frames" --every 1 >/dev/null 2>&1 ||
    fail "$size: the capture failed"
  # shellcheck disable=SC2086
  /usr/bin/python3 "$here/tmux_cells.py" "$dir/pane.txt" \
    "$(printf '%s/frames/frame-%06d.png' "$dir" "$frame")" \
    "$(printf '%s/frames/frame-%06d.png' "$dir" "$control")" $place "$bound" ||
    fail "$size: frame $frame, placed $place"
  tmux -L "$socket" send-keys -t "$size" Escape
  for i in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  cmp -s "$dir/out" "$work/expected" || fail "$size: stdout is not the farewell"
  tmux -L "$socket" kill-session -t "$size" 2>/dev/null
done
finish
