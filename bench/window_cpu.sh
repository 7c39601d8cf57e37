#!/usr/bin/env bash
# Compares the CPU time of novaris in its window with two yardsticks, at two
# window sizes and through every renderer asked for:
#   least_window  the least program that shows the picture: palette lookups
#                 straight into the window's shared-memory surface, presented
#                 (the same for every renderer, as it uses none);
#   sdl_baseline  a bare SDL2 program streaming one 320x200 texture into the
#                 window through the same renderer.
# Each runs at 70.086 Hz under one Xvfb, measured over SECONDS of steady
# running (after a second to settle); the three take turns, RUNS times, and
# the script prints the medians and both ratios. Goals: novaris at most the
# least program on its default path (1.0; never above 1.1), and at most 1.1
# times sdl_baseline with a renderer forced.
#
# Usage: bench/window_cpu.sh NOVARIS SDL_BASELINE LEAST_WINDOW [SECONDS] [RUNS]
# RENDERERS (default "default software opengl"; "default" is novaris's own
# choice, the others are set as SDL_RENDER_DRIVER) and SIZES (default
# "960x720 1920x1440") choose the rows. SOUND=1 plays the song into
# SDL's disk driver (/dev/null); otherwise novaris has no sound device.
# BEFORE, an older build of novaris, is measured in the same turns.
# Needs Xvfb (package xvfb) and xdotool.
set -euo pipefail

if [[ $# -lt 3 ]]; then
  echo "usage: $0 NOVARIS SDL_BASELINE LEAST_WINDOW [SECONDS] [RUNS]" >&2
  exit 2
fi
novaris=$1
baseline=$2
least=$3
seconds=${4:-10}
runs=${5:-5}
renderers=${RENDERERS:-default software opengl}
sizes=${SIZES:-960x720 1920x1440}
for program in "$novaris" "$baseline" "$least"; do
  if [[ ! -x $program ]]; then
    echo "$0: $program is not an executable" >&2
    exit 2
  fi
done
for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null; then
    echo "$0: $tool is missing (install the package ${tool,,})" >&2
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
XVFB_SCREEN=2048x1536x24 start_xvfb "$work"

ticks_per_second=$(getconf CLK_TCK)

# The user + system time of a process in clock ticks (fields 14 and 15 of
# /proc/PID/stat; the name in field 2 has no spaces here).
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# Gives novaris's window (it opens at 960x720) the size WIDTH x HEIGHT.
resize_novaris() {
  local id
  for _ in $(seq 100); do
    id=$(xdotool search --pid "$program_pid" --name NoVaRiS 2>/dev/null | head -n1) || true
    [[ -n $id ]] && break
    sleep 0.05
  done
  if [[ -z $id ]]; then
    echo "$0: novaris's window did not appear" >&2
    exit 1
  fi
  xdotool windowsize "$id" "$1" "$2"
}

# Runs a program (after VAR=VALUE words for its environment) for the
# settling second plus SECONDS and prints the CPU it used over the SECONDS,
# as a percentage of one core; "failed" when it ended early.
measure() {
  local width=$1 height=$2
  shift 2
  env "$@" >/dev/null 2>"$work/stderr" &
  program_pid=$!
  if [[ (${*: -1} == "$novaris" || ${*: -1} == "${BEFORE:-}") && "${width}x${height}" != 960x720 ]]; then
    resize_novaris "$width" "$height"
  fi
  sleep 1
  local before after
  if ! before=$(cpu_ticks "$program_pid" 2>/dev/null); then
    wait "$program_pid" 2>/dev/null || true
    program_pid=
    echo failed
    return
  fi
  sleep "$seconds"
  after=$(cpu_ticks "$program_pid")
  kill -TERM "$program_pid"
  # SIGTERM reads as Esc: novaris then plays its exit; give it time.
  for _ in $(seq 200); do
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.05
  done
  if kill -0 "$program_pid" 2>/dev/null; then
    echo "$0: $* did not end within 10 s of SIGTERM" >&2
    kill -KILL "$program_pid"
  fi
  wait "$program_pid" 2>/dev/null || true
  program_pid=
  awk -v t=$((after - before)) -v hz="$ticks_per_second" -v s="$seconds" \
    'BEGIN { printf "%.2f\n", 100 * t / hz / s }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

if [[ ${SOUND:-0} == 1 ]]; then
  sound=(SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null)
else
  sound=(SDL_AUDIODRIVER=none)
fi
for size in $sizes; do
  width=${size%x*}
  height=${size#*x}
  for renderer in $renderers; do
    if [[ $renderer == default ]]; then
      choice=(-u SDL_RENDER_DRIVER)
    else
      choice=(SDL_RENDER_DRIVER="$renderer")
    fi
    : >"$work/least"
    : >"$work/baseline"
    : >"$work/novaris"
    : >"$work/before"
    for run in $(seq "$runs"); do
      l=$(measure "$width" "$height" "$least" 0 "$width" "$height")
      b=$(measure "$width" "$height" "${choice[@]}" "$baseline" 0 "$width" "$height")
      n=$(measure "$width" "$height" "${choice[@]}" "${sound[@]}" "$novaris")
      if [[ $b == failed || $n == failed || $l == failed ]]; then
        echo "$size $renderer: a program did not run (least $l, sdl_baseline $b, novaris $n)"
        continue 2
      fi
      o=
      if [[ -n ${BEFORE:-} ]]; then
        o=$(measure "$width" "$height" "${choice[@]}" "${sound[@]}" "$BEFORE")
        echo "$o" >>"$work/before"
      fi
      echo "$size $renderer run $run: least_window $l% sdl_baseline $b% novaris $n%${o:+ before $o%} of one core"
      echo "$l" >>"$work/least"
      echo "$b" >>"$work/baseline"
      echo "$n" >>"$work/novaris"
    done
    l=$(median <"$work/least")
    b=$(median <"$work/baseline")
    n=$(median <"$work/novaris")
    if [[ -n ${BEFORE:-} ]]; then
      o=$(median <"$work/before")
      awk -v s="$size" -v r="$renderer" -v l="$l" -v b="$b" -v o="$o" \
        'BEGIN { printf "%s %s, before: %.2f%% of one core; before / least_window %.2f, before / sdl_baseline %.2f\n", s, r, o, o / l, o / b }'
    fi
    awk -v s="$size" -v r="$renderer" -v l="$l" -v b="$b" -v n="$n" -v k="$runs" -v t="$seconds" \
      'BEGIN { printf "%s %s, medians of %d runs of %d s: least_window %.2f%%, sdl_baseline %.2f%%, novaris %.2f%% of one core; novaris / least_window %.2f, novaris / sdl_baseline %.2f\n", s, r, k, t, l, b, n, n / l, n / b }'
  done
done
