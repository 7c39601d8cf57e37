#!/bin/bash
# The capture's writing speed, medians of RUNS wall times:
#   one pass of the advert table (--frames 2304) to .mkv      goal: under 5 s
#   the same to .mp4 at 1440 x 1080, --video-quality archive  goal: under 16.4 s
#   (the default quality, share, is in bench/recording_speed.sh)
#   --png of every frame of that pass, against BASELINE       goal: 6 times its rate
# BASELINE is a novaris-capture that writes PNGs on one thread (one built
# from an earlier commit); without it the PNG rate is given alone.
#
# Usage: bench/capture_speed.sh [BUILD_DIR] [RUNS] [BASELINE]
set -eu
build=${1:-build/release}
runs=${2:-5}
baseline=${3:-}
capture=$build/capture/novaris-capture
[ -x "$capture" ] || { echo "capture_speed: build $capture first" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

median() {  # median COMMAND...: the median wall time of RUNS runs, in seconds
  local times=()
  for _ in $(seq "$runs"); do
    rm -rf "$tmp/out" "$tmp/v.mkv" "$tmp/v.mp4"
    mkdir "$tmp/out"
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    times+=("$(calc "($end - $start) / 1e9")")
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p"
}
calc() { python3 -c "print(round($1, 3))"; }
verdict() { if python3 -c "import sys; sys.exit(not ($1))"; then echo ok; else echo MISSED; fi; }

mkv=$(median "$capture" --frames 2304 --video "$tmp/v.mkv")
echo "mkv, --frames 2304:             $mkv s  (goal < 5 s: $(verdict "$mkv < 5"))"
mp4=$(median "$capture" --frames 2304 --video "$tmp/v.mp4" --video-quality archive)
echo "mp4 1440x1080 archive, 2304:    $mp4 s  (goal < 16.4 s: $(verdict "$mp4 < 16.4"))"
png=$(median "$capture" --frames 2304 --png "$tmp/out")
echo "png, --frames 2304:             $png s  ($(calc "2304 / $png") frames/s)"
if [ -n "$baseline" ]; then
  base=$(median "$baseline" --frames 2304 --png "$tmp/out")
  ratio=$(calc "$base / $png")
  echo "png on one thread (baseline):   $base s  ($(calc "2304 / $base") frames/s)"
  echo "png speed-up:                   $ratio  (goal >= 6: $(verdict "$ratio >= 6"))"
fi
