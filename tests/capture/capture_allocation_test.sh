#!/bin/bash
# The capture when memory cannot be had, with a preload library that fails
# the mallocs of chosen sizes. The intro's own 59,200-byte buffer gives its
# run-time error and exit code 203 before its first frame: a line says that
# nothing was recorded, and no output is named.
# The card's and the player's state (some 59 KB), alone or with the
# display records (64,768 bytes): one line on stderr, exit code 1, no
# output named, whatever the outputs. Never an abort.
#
# Usage: capture_allocation_test.sh CAPTURE FAIL_MALLOC_SO
set -u
capture=$1
shim=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# shellcheck source=tests/support/checks.sh
. "$(dirname "$0")/../support/checks.sh"

w=$dir/work
outputs=(
  "--dump $w/run.dump"
  "--wav $w/run.wav"
  "--dro $w/run.dro"
  "--video $w/run.mkv"
  "--png $w/frames"
  "--dump $w/run.dump --wav $w/run.flac --dro $w/run.dro --video $w/run.mkv --png $w/frames"
  "--vgm $w/run.vgm --dro $w/run.dro"
)
# sizes failed | exit code | stdout
cases=(
  "59200|203|Runtime error 203 at RunIntro.\r\n"
  "59201-60000|1|"
  "59201-65536|1|"
)
for c in "${cases[@]}"; do
  IFS='|' read -r sizes want_code want_out <<<"$c"
  for o in "${outputs[@]}"; do
    rm -rf "$w"
    mkdir "$w"
    # shellcheck disable=SC2086  # the options are words
    env LD_PRELOAD="$shim" NOVARIS_FAIL_MALLOC="$sizes" \
      timeout 60 "$capture" --frames 20 $o >"$dir/out" 2>"$dir/err" </dev/null
    code=$?
    what="$sizes, $o"
    [ "$code" = "$want_code" ] || fail "$what: exit code $code, not $want_code: $(cat "$dir/err")"
    cmp -s "$dir/out" <(printf %b "$want_out") || fail "$what: stdout: $(od -c "$dir/out" | head -n 3)"
    # What is in the work folder, the PNG folder's pictures counted too.
    files=$(cd "$w" && find . -type f | sort | tr '\n' ' ')
    if [ "$want_code" = 1 ]; then
      [ "$(wc -l <"$dir/err")" = 1 ] || fail "$what: not one line on stderr: $(cat "$dir/err")"
      grep -q "out of memory" "$dir/err" || fail "$what: stderr: $(cat "$dir/err")"
      [ -z "$files" ] || fail "$what: outputs named after the failure: $files"
    else
      # The intro ends before its first frame: nothing recorded, nothing named.
      grep -q "^novaris-capture: the run ended before its first frame: nothing written to " "$dir/err" &&
        [ "$(wc -l <"$dir/err")" = 1 ] || fail "$what: stderr: $(cat "$dir/err")"
      [ -z "$files" ] || fail "$what: outputs named with nothing recorded: $files"
    fi
    echo "fails $what: exit code $code; stderr: $(cat "$dir/err"); files: $files"
  done
done
finish
