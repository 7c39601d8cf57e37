#!/bin/bash
# A video written by novaris-capture, as ffprobe and ffmpeg see it.
#
# Usage: capture_video_test.sh CAPTURE DUMP_FRAMES mkv|mp4|webm
#   mkv   2,400 frames: the stream's fields, and every decoded frame and the
#         whole sound equal the dump and the WAV of the same run
#   mp4   300 frames at the default 1440 x 1080: the fields, the duration,
#         the sound's duration, the PSNR against the exact frames scaled
#   webm  Esc at frame 150 at 1280 x 720 (the picture pillarboxed): the same,
#         with the exit picture repeated through the fade
set -u
capture=$1 dump_frames=$2 kind=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# shellcheck source=tests/support/checks.sh
. "$(dirname "$0")/../support/checks.sh"
probe() {  # probe FILE STREAM ENTRIES: key=value lines
  ffprobe -v error -select_streams "$2" -show_entries "$3" -of default=noprint_wrappers=1 "$1"
}
field() { grep "^$1=" <<<"$2" | head -n1 | cut -d= -f2-; }
# Whether two numbers are within a tolerance: within A B TOLERANCE
within() { python3 -c "import sys; a, b, t = map(float, sys.argv[1:]); sys.exit(abs(a - b) > t)" "$@"; }
# A frame rate as ffprobe gives it (a fraction) in frames a second.
rate() { python3 -c "import sys; n, d = sys.argv[1].split('/'); print(int(n) / int(d))" "$1"; }
# The decoded picture's average PSNR in yuv420p against the exact frames
# scaled the same way, converted as the capture converts them (BT.709,
# limited range), frames paired one by one.
psnr() {  # psnr VIDEO DUMP WxH
  local w=${3%x*} h=${3#*x}
  "$dump_frames" "$2" "$3" |
    ffmpeg -hide_banner -nostats -f rawvideo -pix_fmt rgb24 -s "$3" -i - -i "$1" -lavfi \
      "[0:v]scale=out_color_matrix=bt709:out_range=tv:flags=area+accurate_rnd,format=yuv420p,settb=1/70086,setpts=N[a];[1:v]format=yuv420p,settb=1/70086,setpts=N[b];[a][b]psnr" \
      -f null - 2>&1 | sed -n 's/.*PSNR .*average:\([0-9.inf]*\) min.*/\1/p'
  [ "$w" -gt 0 ] && [ "$h" -gt 0 ]
}
frames_read() {
  ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames \
    -of default=noprint_wrappers=1:nokey=1 "$1"
}

case $kind in
mkv)
  "$capture" --frames 2400 --video "$dir/v.mkv" --dump "$dir/v.bin" --wav "$dir/v.wav" ||
    fail "capture exit $?"
  v=$(probe "$dir/v.mkv" v stream=codec_name,width,height,sample_aspect_ratio,display_aspect_ratio,pix_fmt,r_frame_rate)
  a=$(probe "$dir/v.mkv" a stream=codec_name,sample_rate,channels)
  [ "$(field codec_name "$v")" = ffv1 ] || fail "video codec: $v"
  [ "$(field width "$v")x$(field height "$v")" = 320x200 ] || fail "size: $v"
  [ "$(field sample_aspect_ratio "$v")" = 5:6 ] || fail "pixel shape: $v"
  [ "$(field display_aspect_ratio "$v")" = 4:3 ] || fail "display aspect: $v"
  [ "$(field pix_fmt "$v")" = bgr0 ] || fail "pixel format: $v"
  # Matroska counts time in whole nanoseconds a frame: 70.086 within that.
  within "$(rate "$(field r_frame_rate "$v")")" 70.086 0.00001 || fail "frame rate: $v"
  [ "$(frames_read "$dir/v.mkv")" = 2400 ] || fail "frames: $(frames_read "$dir/v.mkv")"
  [ "$(field codec_name "$a")/$(field sample_rate "$a")/$(field channels "$a")" = flac/44100/2 ] ||
    fail "sound: $a"
  # Every frame exactly as the dump's record, and nothing more.
  cmp <("$dump_frames" "$dir/v.bin") \
      <(ffmpeg -v error -i "$dir/v.mkv" -map 0:v -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -) ||
    fail "decoded frames differ from the dump"
  # The sound sample for sample as the WAV holds it (after its 44-byte header).
  cmp <(tail -c +45 "$dir/v.wav") <(ffmpeg -v error -i "$dir/v.mkv" -map 0:a -f s16le -) ||
    fail "decoded sound differs from the WAV"
  ;;
mp4 | webm)
  if [ "$kind" = mp4 ]; then
    size=1440x1080 run=(--frames 300) codecs=h264/aac frames=300
  else
    # The Esc frame, then repeated one a refresh through the fade: 150
    # frames, the exit picture and 142 repeats.
    size=1280x720 run=(--frames 400 --esc-at 150 --video-size 1280x720) codecs=vp9/opus frames=293
  fi
  "$capture" "${run[@]}" --video "$dir/v.$kind" --dump "$dir/v.bin" --wav "$dir/v.wav" >/dev/null ||
    fail "capture exit $?"
  v=$(probe "$dir/v.$kind" v stream=codec_name,width,height,sample_aspect_ratio,display_aspect_ratio,pix_fmt,r_frame_rate,time_base:format=duration)
  a=$(probe "$dir/v.$kind" a stream=codec_name)
  [ "$(field codec_name "$v")/$(field codec_name "$a")" = "$codecs" ] || fail "codecs: $v $a"
  [ "$(field width "$v")x$(field height "$v")" = "$size" ] || fail "size: $v"
  [ "$(field pix_fmt "$v")" = yuv420p ] || fail "pixel format: $v"
  [ "$(field sample_aspect_ratio "$v")" = 1:1 ] || fail "pixel shape: $v"
  if [ "$kind" = mp4 ]; then
    [ "$(field time_base "$v")" = 1/70086 ] || fail "time base: $v"
    [ "$(field r_frame_rate "$v")" = 35043/500 ] || fail "frame rate: $v"
  fi
  [ "$(frames_read "$dir/v.$kind")" = "$frames" ] || fail "frames: $(frames_read "$dir/v.$kind")"
  # The picture lasts as long as the run: the frames, and for an Esc the
  # Esc frame through the fade; the sound within one frame of it.
  wav_seconds=$(python3 -c "import os, sys; print((os.path.getsize(sys.argv[1]) - 44) / 4 / 44100)" "$dir/v.wav")
  picture=$(ffprobe -v error -select_streams v -show_entries packet=pts_time,duration_time -of csv=p=0 "$dir/v.$kind" |
    python3 -c "import sys; print(max(float(p) + float(d) for p, d in (l.strip().split(',')[:2] for l in sys.stdin if l.strip())))")
  sound=$(ffprobe -v error -select_streams a -show_entries packet=pts_time,duration_time -of csv=p=0 "$dir/v.$kind" |
    python3 -c "import sys; print(max(float(p) + float(d) for p, d in (l.strip().split(',')[:2] for l in sys.stdin if l.strip())))")
  if [ "$kind" = mp4 ]; then
    # The first frame comes after the card search at start-up; from there
    # the frames last 1/70.086 s each.
    first=$(ffprobe -v error -select_streams v -show_entries packet=pts_time -of csv=p=0 "$dir/v.$kind" |
      python3 -c "import sys; print(min(float(l.split(',')[0]) for l in sys.stdin if l.strip()))")
    span=$(python3 -c "print($picture - $first)")
    within "$span" "$(python3 -c "print($frames / 70.086)")" "$(python3 -c "print(1 / 70.086)")" ||
      fail "frames from $first s to $picture s for $frames frames"
  fi
  within "$picture" "$wav_seconds" 0.0143 || fail "picture lasts $picture s, the run $wav_seconds s"
  within "$sound" "$picture" 0.0143 || fail "sound lasts $sound s, the picture $picture s"
  value=$(psnr "$dir/v.$kind" "$dir/v.bin" "$size")
  python3 -c "import sys; sys.exit(float(sys.argv[1]) < 38)" "${value:-0}" || fail "PSNR ${value:-none} dB"
  echo "$kind: PSNR $value dB, picture $picture s, sound $sound s, run $wav_seconds s"
  ;;
*)
  echo "unknown kind $kind"
  exit 2
  ;;
esac

finish
