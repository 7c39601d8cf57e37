#!/bin/bash
# The song as the Windows build renders it, under Wine, is byte for byte the
# song as this machine's build renders it.
#   song_rendering.sh WINE_RUN RENDER_SONG_EXE NATIVE_RENDER_SONG SONG.hsc
set -u
wine_run=$1 windows=$2 native=$3 song=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$native" "$song" "$work/native.raw" || { echo "FAIL: the native rendering failed"; exit 1; }
# Wine takes / as the root of drive Z:.
"$wine_run" "$windows" "Z:$song" "Z:$work/windows.raw" ||
  { echo "FAIL: the rendering under Wine failed"; exit 1; }
if ! cmp "$work/native.raw" "$work/windows.raw"; then
  echo "FAIL: the song rendered under Wine differs from the native rendering"
  exit 1
fi
echo "the song under Wine equals the native rendering: $(stat -c %s "$work/native.raw") bytes"
