#!/bin/bash
# novaris with no display to open a window on: exit code 1, one line on
# stderr that says so and what to do, nothing on stdout.
#
# Usage: tests/window_no_display.sh NOVARIS
set -u
novaris=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=tests/support/checks.sh
. "$(dirname "$0")/../support/checks.sh"

# Once with XDG_RUNTIME_DIR unset, once with it naming a folder without a
# Wayland socket.
for runtime in unset empty; do
  if [ "$runtime" = unset ]; then
    runtime_env=(-u XDG_RUNTIME_DIR)
  else
    runtime_env=(XDG_RUNTIME_DIR="$work")
  fi
  env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "${runtime_env[@]}" \
    timeout 20 "$novaris" >"$work/out" 2>"$work/err" </dev/null
  code=$?
  [ "$code" = 1 ] || fail "XDG_RUNTIME_DIR $runtime: exit code $code, not 1"
  [ -s "$work/out" ] && fail "XDG_RUNTIME_DIR $runtime: stdout: $(od -c "$work/out" | head -n 3)"
  lines=$(wc -l <"$work/err")
  [ "$lines" = 1 ] || fail "XDG_RUNTIME_DIR $runtime: $lines lines on stderr, not 1: $(cat "$work/err")"
  grep -q 'display' "$work/err" || fail "stderr does not speak of the display: $(cat "$work/err")"
  grep -q -e 'DISPLAY' -e 'xvfb-run' "$work/err" ||
    fail "stderr does not say what to do: $(cat "$work/err")"
  echo "XDG_RUNTIME_DIR $runtime: stderr: $(cat "$work/err")"
done
finish
