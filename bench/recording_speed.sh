#!/bin/bash
# The recordings' writing speed, medians of RUNS wall times, each against
# the ffmpeg command line doing the same encoding from the same frames (the
# exact frames of a --dump, scaled by dump_frames as the capture scales
# them, piped in; the capture's time includes running the intro):
#   --video pass.mp4 (share) of one pass, 2,304 frames  goal: under 32.9 s (real time)
#   --video 10s.gif, 701 frames                         goal: under 10 s
#   --video 10s.webp, 701 frames                        goal: under 10 s
#
# Usage: bench/recording_speed.sh [BUILD_DIR] [RUNS]
set -eu
build=${1:-build/release}
runs=${2:-3}
capture=$build/capture/novaris-capture
dump_frames=$build/tests/capture/dump_frames
for tool in "$capture" "$dump_frames"; do
  [ -x "$tool" ] || { echo "recording_speed: build $tool first" >&2; exit 1; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

median() {  # median COMMAND...: the median wall time of RUNS runs, in seconds
  local times=()
  for _ in $(seq "$runs"); do
    rm -f "$tmp"/out.*
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    times+=("$(python3 -c "print(round(($end - $start) / 1e9, 2))")")
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p"
}
verdict() { if python3 -c "import sys; sys.exit(not ($1))"; then echo ok; else echo MISSED; fi; }

"$capture" --frames 2304 --dump "$tmp/pass.bin" --wav "$tmp/pass.wav"
head -c $((701 * 64768)) "$tmp/pass.bin" >"$tmp/ten.bin"

ffmpeg_mp4() {
  "$dump_frames" "$tmp/pass.bin" 1440x1080 |
    ffmpeg -v error -f rawvideo -pix_fmt rgb24 -s 1440x1080 -framerate 35043/500 -i - -i "$tmp/pass.wav" \
      -vf scale=out_color_matrix=bt709:out_range=tv:flags=area+accurate_rnd,format=yuv420p \
      -c:v libx264 -preset faster -tune psnr -crf 19 -g 280 -c:a aac -b:a 192k -movflags +faststart \
      "$tmp/out.mp4"
}
ffmpeg_gif() {
  "$dump_frames" "$tmp/ten.bin" |
    ffmpeg -v error -f rawvideo -pix_fmt rgb24 -s 320x200 -framerate 35043/500 -i - -vf \
      "select=not(mod(n\,2)),split[a][b];[a]palettegen=stats_mode=single:reserve_transparent=0[p];[b][p]paletteuse=new=1:dither=none" \
      "$tmp/out.gif"
}
ffmpeg_webp() {
  "$dump_frames" "$tmp/ten.bin" 640x480 |
    ffmpeg -v error -f rawvideo -pix_fmt rgb24 -s 640x480 -framerate 35043/500 -i - \
      -vf "select=not(mod(n\,2))" -c:v libwebp_anim -quality 80 -compression_level 4 -loop 0 \
      "$tmp/out.webp"
}

mp4=$(median "$capture" --frames 2304 --video "$tmp/out.mp4")
mp4_ff=$(median ffmpeg_mp4)
echo "mp4 share, one pass:  capture $mp4 s, ffmpeg $mp4_ff s  (goal < 32.9 s: $(verdict "$mp4 < 32.9"))"
gif=$(median "$capture" --frames 701 --video "$tmp/out.gif")
gif_ff=$(median ffmpeg_gif)
echo "gif, 10 s:            capture $gif s, ffmpeg $gif_ff s  (goal < 10 s: $(verdict "$gif < 10"))"
webp=$(median "$capture" --frames 701 --video "$tmp/out.webp")
webp_ff=$(median ffmpeg_webp)
echo "webp, 10 s:           capture $webp s, ffmpeg $webp_ff s  (goal < 10 s: $(verdict "$webp < 10"))"
