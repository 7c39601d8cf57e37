#!/usr/bin/env bash
# Compares the CPU time of novaris in its window with that of sdl_baseline, a
# bare SDL2 program that streams one 320x200 texture into the same 960x720
# window at the same 70.086 Hz through the same renderer. Both run under
# their own Xvfb; each is measured over SECONDS of steady running (after one
# second to settle), RUNS times, and the script prints the medians and their
# ratio. The goal is a ratio of at most 1.25.
#
# Usage: bench/window_cpu.sh NOVARIS SDL_BASELINE [SECONDS] [RUNS]
# Needs Xvfb (package xvfb). SDL_RENDER_DRIVER, if set, applies to both.
set -euo pipefail

if [[ $# -lt 2 ]]; then
  echo "usage: $0 NOVARIS SDL_BASELINE [SECONDS] [RUNS]" >&2
  exit 2
fi
novaris=$1
baseline=$2
seconds=${3:-10}
runs=${4:-5}
for program in "$novaris" "$baseline"; do
  if [[ ! -x $program ]]; then
    echo "$0: $program is not an executable" >&2
    exit 2
  fi
done
work=$(mktemp -d)
program_pid=
# shellcheck source=tests/support/xvfb.sh
. "$(dirname "$0")/../tests/support/xvfb.sh"
cleanup() {
  [[ -n $program_pid ]] && kill -KILL "$program_pid" 2>/dev/null || true
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
start_xvfb "$work"

ticks_per_second=$(getconf CLK_TCK)

# The user + system time of a process in clock ticks (fields 14 and 15 of
# /proc/PID/stat; the name in field 2 has no spaces here).
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# Runs the program for the settling second plus SECONDS and prints the CPU it
# used over the SECONDS, as a percentage of one core.
measure() {
  "$@" >/dev/null 2>"$work/stderr" &
  program_pid=$!
  sleep 1
  local before after
  before=$(cpu_ticks "$program_pid")
  sleep "$seconds"
  after=$(cpu_ticks "$program_pid")
  kill -TERM "$program_pid"
  # SIGTERM reads as Esc: novaris then plays its exit; give it time.
  for _ in $(seq 200); do
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.05
  done
  if kill -0 "$program_pid" 2>/dev/null; then
    echo "$0: $1 did not end within 10 s of SIGTERM" >&2
    kill -KILL "$program_pid"
  fi
  wait "$program_pid" 2>/dev/null || true
  program_pid=
  awk -v t=$((after - before)) -v hz="$ticks_per_second" -v s="$seconds" \
    'BEGIN { printf "%.1f\n", 100 * t / hz / s }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: >"$work/novaris"
: >"$work/baseline"
for run in $(seq "$runs"); do
  b=$(measure "$baseline")
  n=$(measure "$novaris")
  echo "run $run: sdl_baseline ${b}% novaris ${n}% of one core"
  echo "$b" >>"$work/baseline"
  echo "$n" >>"$work/novaris"
done
b=$(median <"$work/baseline")
n=$(median <"$work/novaris")
echo "median over $runs runs of ${seconds} s: sdl_baseline ${b}% novaris ${n}% of one core"
awk -v n="$n" -v b="$b" 'BEGIN { printf "ratio novaris / sdl_baseline: %.2f (goal: at most 1.25)\n", n / b }'
