#!/bin/bash
# novaris when memory cannot be had, with a preload library that fails the
# mallocs of chosen sizes: the intro's own 59,200-byte buffer gives its
# run-time error and exit code 203; the platform's own needs (the music
# player's state, some 59 KB) give one line on stderr and exit code 1. Never
# an abort. SDL's dummy drivers: all of this happens before a window opens.
#
# Usage: tests/window_allocation.sh NOVARIS FAIL_MALLOC_SO
set -u
novaris=$1
shim=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=tests/support/checks.sh
. "$(dirname "$0")/../support/checks.sh"

# sizes failed | exit code | stdout | a word stderr must hold (empty: stderr empty)
cases=(
  "59200|203|Runtime error 203 at RunIntro.\r\n|"
  "59201-65536|1||out of memory"
  "59000-60000|1||out of memory"
)
for c in "${cases[@]}"; do
  IFS='|' read -r sizes want_code want_out want_err <<<"$c"
  env LD_PRELOAD="$shim" NOVARIS_FAIL_MALLOC="$sizes" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    timeout 20 "$novaris" >"$work/out" 2>"$work/err" </dev/null
  code=$?
  [ "$code" = "$want_code" ] || fail "$sizes: exit code $code, not $want_code; stderr: $(cat "$work/err")"
  cmp -s "$work/out" <(printf "$want_out") || fail "$sizes: stdout: $(od -c "$work/out" | head -n 3)"
  if [ -z "$want_err" ]; then
    [ -s "$work/err" ] && fail "$sizes: stderr: $(cat "$work/err")"
  else
    [ "$(wc -l <"$work/err")" = 1 ] || fail "$sizes: not one line on stderr: $(cat "$work/err")"
    grep -q "$want_err" "$work/err" || fail "$sizes: stderr does not say '$want_err': $(cat "$work/err")"
  fi
  echo "fails $sizes: exit code $code; stderr: $(cat "$work/err")"
done
finish
