#!/bin/bash
# novaris when memory cannot be had, with a preload library that fails the
# mallocs of chosen sizes: the intro's own 59,200-byte buffer gives its
# run-time error and exit code 203; the platform's own needs (the music
# player's state, some 59 KB) give one line on stderr and exit code 1. Never
# an abort. SDL's dummy drivers: all of this happens before a window opens.
# Then single failed allocations by count, over a sample of a short run.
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

# Allocations counted from main, one failed in each run, over a sample of
# those the first 0.4 s of a run make (then SIGTERM ends it as Esc does):
# a clean end whatever fails (0, 203, or 1 with one line of its own), never
# a crash in the program's own code. A crash writes its stack (the preload
# library does that); one whose first frame past the C and C++ run-time is
# in a library (SDL) is listed, not failed.
one_run() {  # one_run N: prints "N CODE WHO", WHO the crash's code or "-"
  local n=$1 out
  out=$(mktemp -d)
  env LD_PRELOAD="$shim" NOVARIS_FAIL_ALLOCATION="$n" NOVARIS_CRASH_STACK=1 SDL_VIDEODRIVER=dummy \
    SDL_AUDIODRIVER=dummy "$novaris" >/dev/null 2>"$out/err" </dev/null &
  local pid=$!
  sleep 0.4
  kill -TERM "$pid" 2>/dev/null
  wait "$pid"
  local code=$?
  local who
  who=$(grep '^fail-malloc-frame ' "$out/err" | awk '{print $2}' |
    grep -v -E '/(libc\.so|libstdc\+\+\.so|libgcc_s\.so|libm\.so|ld-linux|libnovaris_fail_malloc\.so)' |
    head -n 1)
  local own
  own=$(grep -c '^novaris' "$out/err")
  echo "$n $code ${who:--} $own"
  rm -rf "$out"
}
env LD_PRELOAD="$shim" NOVARIS_ALLOCATION_COUNT="$work/count" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
  "$novaris" >/dev/null 2>&1 </dev/null &
pid=$!
sleep 0.4
kill -TERM "$pid"
wait "$pid"
count=$(cat "$work/count")
step=$(((count + 44) / 45))
echo "a 0.4 s run makes $count allocations; every $step-th failed"
: >"$work/runs"
for ((n = 1; n <= count; n += 3 * step)); do
  for m in "$n" $((n + step)) $((n + 2 * step)); do
    [ "$m" -le "$count" ] && one_run "$m" >>"$work/runs" &
  done
  wait
done
while read -r n code who own; do
  case $code in
  134 | 135 | 136 | 139)
    if [ "$who" = "$(realpath "$novaris")" ] || [ "$who" = - ]; then
      fail "allocation $n: exit code $code in the program's own code"
    else
      echo "allocation $n: exit code $code inside $(basename "$who")"
    fi
    ;;
  0 | 203) ;;
  1) [ "$own" = 1 ] || fail "allocation $n: exit code 1 with $own lines of its own" ;;
  *) fail "allocation $n: exit code $code" ;;
  esac
done <"$work/runs"
finish
