#!/bin/bash
# The card's loop against the one of an earlier commit, in alternating runs
# of bench/web/opl2_bench.cpp: the web build's bench as it is, and the same
# bench linked with hosts/web/opl2_chip.c as it was at REV.
#   bench/web/opl2_bench.sh REV [SECONDS] [ROUNDS] [RUNS]   (after ./web.sh --build)
set -euo pipefail
cd "$(dirname "$0")/../.."
rev=${1:?usage: opl2_bench.sh REV [SECONDS] [ROUNDS] [RUNS]}
seconds=${2:-60}
rounds=${3:-7}
runs=${4:-3}
build=build/web-work/build
adplug=$(echo build/web-work/sources/adplug-*/src)
[ -f "$build/novaris-opl2-bench.js" ] || { echo "opl2_bench: run ./web.sh --build first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
git show "$rev:hosts/web/opl2_chip.c" >"$work/opl2_chip.c"
# Built as the web build builds the emulator; its object comes before the
# library's, which then brings in everything else.
emcc -O3 -DNDEBUG -w -I"$adplug" -c "$work/opl2_chip.c" -o "$work/opl2_chip.o"
object=$(find "$build" -name opl2_bench.cpp.o | head -n1)
em++ -O3 -DNDEBUG -fexceptions -sENVIRONMENT=node -sSINGLE_FILE -sNODERAWFS=1 \
  "$object" "$work/opl2_chip.o" "$build/libnovaris_web_adplug.a" -o "$work/before.js"
for run in $(seq "$runs"); do
  echo "run $run, at $rev:"
  node "$work/before.js" data/song.hsc "$seconds" "$rounds" | sed -n 2,3p
  echo "run $run, now:"
  node "$build/novaris-opl2-bench.js" data/song.hsc "$seconds" "$rounds" | sed -n 2,4p
done
