#!/bin/bash
# Measures the CPU time of making a module's sound with novaris's card and
# player against Debian's adplay with the same emulator (Nuked OPL3), the
# same rate and one chip (--stereo; adplay's default surround runs two).
# Both render the same number of frames to /dev/null; each is run RUNS
# times (default 5) and the medians of user + system CPU time (perf stat's
# task-clock) are compared.
#
#   bench/music_vs_adplay.sh [BUILD_DIR] [MODULE]
#
# BUILD_DIR holds bench/novaris-music-render (default build/release);
# MODULE defaults to data/song.hsc, or the renderer's demo song without it.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
module=${2:-data/song.hsc}
name=$module
runs=${RUNS:-5}
rate=44100
tool=$build/bench/novaris-music-render

for need in adplay perf; do
  command -v "$need" >/dev/null || { echo "music_vs_adplay: $need is missing" >&2; exit 1; }
done
[ -x "$tool" ] || { echo "music_vs_adplay: build $tool first" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
if [ ! -f "$module" ]; then
  module=$tmp/demo.hsc
  name="the demo song"
  "$tool" --write-demo "$module"
fi
# adplay's player demands the .hsc ending.
cp "$module" "$tmp/song.hsc"
module=$tmp/song.hsc

adplay_cmd=(adplay -q -o -e nuked --stereo --16bit -f "$rate" -O disk)
# One pass through the song (-o) decides the length both render.
"${adplay_cmd[@]}" -d "$tmp/adplay.wav" "$module" >/dev/null 2>&1
frames=$(( ($(stat -c %s "$tmp/adplay.wav") - 44) / 4 ))
ours_cmd=("$tool" --module "$module" --frames "$frames")

cpu_ms() {  # the command's task-clock in milliseconds
  perf stat -x, -e task-clock -o "$tmp/perf" "$@" >/dev/null 2>&1
  awk -F, '/task-clock/ {printf "%.1f\n", $1}' "$tmp/perf"
}
median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

: >"$tmp/adplay.ms"
: >"$tmp/ours.ms"
for ((i = 0; i < runs; i++)); do  # alternate, so both see the same machine
  cpu_ms "${adplay_cmd[@]}" -d /dev/null "$module" >>"$tmp/adplay.ms"
  cpu_ms "${ours_cmd[@]}" --out /dev/null >>"$tmp/ours.ms"
done
adplay_ms=$(median <"$tmp/adplay.ms")
ours_ms=$(median <"$tmp/ours.ms")
seconds=$(awk -v f="$frames" -v r="$rate" 'BEGIN {printf "%.1f", f / r}')
echo "module: $name ($(stat -c %s "$module") bytes), $frames frames at $rate Hz ($seconds s), $runs runs"
echo "adplay -e nuked --stereo: median $adplay_ms ms CPU  (runs: $(tr '\n' ' ' <"$tmp/adplay.ms"))"
echo "novaris card and player:  median $ours_ms ms CPU  (runs: $(tr '\n' ' ' <"$tmp/ours.ms"))"
awk -v a="$adplay_ms" -v o="$ours_ms" 'BEGIN {printf "ratio novaris / adplay: %.3f\n", o / a}'
