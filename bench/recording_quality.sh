#!/bin/bash
# The benchmarks' table of the video qualities (docs/benchmarks.md): for each kind and quality,
# frames 5-354 of the run at 1440 x 1080 (--from 5 --frames 354), the bit
# rate, the PSNR against the exact frames (scaled the same way, converted
# to yuv420p as the capture converts them: BT.709, limited range) and the
# capture's wall time (the intro, the scaling and the encoding together).
#
# With BASELINE (a novaris-capture without --video-quality, such as one
# built from an earlier commit) its own .mp4 and .webm come first, as
# quality "before".
#
# Usage: bench/recording_quality.sh [BUILD_DIR] [KINDS] [QUALITIES] [BASELINE]
set -eu
build=${1:-build/release}
kinds=${2:-mp4 webm}
qualities=${3:-archive share small}
baseline=${4:-}
capture=$build/capture/novaris-capture
dump_frames=$build/tests/capture/dump_frames
for tool in "$capture" "$dump_frames"; do
  [ -x "$tool" ] || { echo "recording_quality: build $tool first" >&2; exit 1; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
size=1440x1080 run=(--from 5 --frames 354) frames=350

"$capture" "${run[@]}" --dump "$tmp/exact.bin" --no-card
"$dump_frames" "$tmp/exact.bin" "$size" |
  ffmpeg -v error -f rawvideo -pix_fmt rgb24 -s "$size" -i - \
    -vf scale=out_color_matrix=bt709:out_range=tv:flags=area+accurate_rnd,format=yuv420p \
    -f rawvideo "$tmp/exact.yuv"

printf '%-5s %-8s %12s %9s %12s\n' kind quality 'Mbit/s' 'PSNR dB' 'frames/s'
for kind in $kinds; do
  for quality in ${baseline:+before} $qualities; do
    start=$(date +%s%N)
    if [ "$quality" = before ]; then
      # Without --from: frames 1-354, the first four left out of the PSNR.
      "$baseline" --frames 354 --no-card --video "$tmp/v.$kind"
      skip=4 count=354
    else
      "$capture" "${run[@]}" --no-card --video "$tmp/v.$kind" --video-quality "$quality"
      skip=0 count=$frames
    fi
    end=$(date +%s%N)
    bytes=$(ffprobe -v error -select_streams v -show_entries packet=size -of csv=p=0 "$tmp/v.$kind" |
      awk '{s += $1} END {print s}')
    psnr=$(ffmpeg -hide_banner -nostats -f rawvideo -pix_fmt yuv420p -s "$size" -i "$tmp/exact.yuv" \
      -i "$tmp/v.$kind" -lavfi "[0:v]settb=1/70086,setpts=N[a];[1:v]trim=start_frame=$skip,format=yuv420p,settb=1/70086,setpts=N[b];[a][b]psnr" \
      -f null - 2>&1 | sed -n 's/.*PSNR .*average:\([0-9.inf]*\) min.*/\1/p')
    python3 -c "import sys
b, p, ns, n = float(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4])
print('%-5s %-8s %12.1f %9.2f %12.1f' % (sys.argv[5], sys.argv[6], b * 8 / (n / 70.086) / 1e6, p, n / (ns / 1e9)))" \
      "$bytes" "$psnr" "$((end - start))" "$count" "$kind" "$quality"
  done
done
