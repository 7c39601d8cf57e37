#!/bin/bash
# Makes the pictures of the README and docs/ from the capture tool:
#   docs/preview.gif           frames 100-275 (2.5 s) as the capture's .gif
#                              preview: every second frame, the exact
#                              colours, 320 x 200 (under 3 MB)
#   docs/screenshot.png        frame 120 at the 4:3 shape of a VGA monitor,
#                              960 x 720: each pixel made 3 x 4 (an integer
#                              prescale, as the window does on a GPU), then
#                              a smooth pass down to 720 rows
#   docs/song-spectrogram.png  one pass of the song (63.3 s), from the card's
#                              sound as novaris-capture --wav writes it
# Needs ImageMagick's convert and sox.
#
# Usage: tools/make_docs_media.sh [NOVARIS_CAPTURE] [OUTPUT_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
capture=${1:-$here/../build/release/capture/novaris-capture}
out=${2:-$here/../docs}
[ -x "$capture" ] || { echo "make_docs_media: no capture tool at $capture; build first" >&2; exit 1; }
for tool in convert sox; do
  command -v "$tool" >/dev/null || { echo "make_docs_media: $tool is missing" >&2; exit 1; }
done
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The logo's bounce and an advert line fading into the next.
"$capture" --from 100 --frames 275 --no-card --video "$out/preview.gif"
size=$(stat -c %s "$out/preview.gif")
[ "$size" -le 3000000 ] || { echo "make_docs_media: preview.gif is $size bytes, over 3 MB" >&2; exit 1; }

frame=120          # the second advert line fully in, the texture zoomed in
"$capture" --frames "$frame" --png "$work" --every "$frame" --no-card
convert "$work/$(printf 'frame-%06d.png' "$frame")" -filter point -resize 300%x400% \
  -filter Triangle -resize '960x720!' -strip -define png:exclude-chunks=date,time \
  "$out/screenshot.png"

# 63.3 s of song at 70.086 frames a second is 4,437 frames.
"$capture" --frames 4440 --wav "$work/song.wav"
sox "$work/song.wav" -n remix - trim 0 63.3 rate 16k \
  spectrogram -x 1200 -y 257 -z 90 -t "novaris: one pass of the song (63.3 s, 0-8 kHz)" -c " " \
  -o "$out/song-spectrogram.png"
echo "wrote $out/preview.gif, $out/screenshot.png and $out/song-spectrogram.png"
