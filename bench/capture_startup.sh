#!/bin/bash
# The capture's start-up: `novaris-capture --frames 1 --dump /dev/null`
# (the program's start, one frame of the intro, its end) against the least
# C program (bench/least_c_program.c, the C library alone), the least C++
# program (bench/least_program.cpp) and /bin/true, in turn, RUNS pairs
# each, medians of the wall time and of the ratio a pair
# (bench/paired_times.py). Goal:
# within 3 times the least C program. With OLD_CAPTURE (an earlier build),
# its figures against both in the same run.
#
# Usage: bench/capture_startup.sh CAPTURE LEAST_C_PROGRAM LEAST_PROGRAM [RUNS] [OLD_CAPTURE]
set -eu
capture=$1 least_c=$2 least=$3 runs=${4:-60} old=${5:-}
for program in "$capture" "$least_c" "$least" ${old:+"$old"}; do
  [ -x "$program" ] || { echo "capture_startup: no program $program" >&2; exit 1; }
done
here=$(dirname "$0")

# pair NAME A... --vs B: the medians of A's and B's wall time and of A/B.
pair() {
  local name=$1 vs=$2
  shift 2
  local report
  report=$(python3 "$here/paired_times.py" "$runs" "$@" --vs "$vs" 2>&1)
  local a b ratio
  a=$(awk '/^A wall s/ { print $NF }' <<<"$report")
  b=$(awk '/^B wall s/ { print $NF }' <<<"$report")
  ratio=$(awk '/^A\/B wall/ { print $NF }' <<<"$report")
  [ -n "$ratio" ] || { echo "$report" >&2; echo "capture_startup: no figures" >&2; exit 1; }
  printf '%-48s %s s against %s s: %5.2f times\n' "$name" "$a" "$b" "$ratio"
  last_ratio=$ratio
}
run=(--frames 1 --dump /dev/null)
pair "capture, against the least C program" "$least_c" "$capture" "${run[@]}"
verdict=$(awk -v r="$last_ratio" 'BEGIN { print (r <= 3 ? "ok" : "MISSED") }')
if [ -n "$old" ]; then
  pair "capture before, against the least C program" "$least_c" "$old" "${run[@]}"
fi
pair "capture, against the least C++ program" "$least" "$capture" "${run[@]}"
if [ -n "$old" ]; then
  pair "capture before, against the least C++ program" "$least" "$old" "${run[@]}"
fi
pair "capture, against /bin/true" /bin/true "$capture" "${run[@]}"
pair "the least C++ program, against the least C program" "$least_c" "$least"
pair "the least C program, against /bin/true" /bin/true "$least_c"
echo "goal: within 3 times the least C program: $verdict"
