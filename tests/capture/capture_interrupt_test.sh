#!/bin/bash
# Ctrl+C on an endless capture ends it as --frames would at the frame under
# way: exit code 130, one line naming that frame and the files, and every
# output whole: the sound sample for sample that of a --frames run to that
# frame, a video of exactly that many frames that decodes without an error,
# one valid PNG for each frame and none past it.
#
# Usage: capture_interrupt_test.sh CAPTURE
set -u
capture=$1
dir=$(mktemp -d)
started=()
trap 'for p in "${started[@]}"; do kill -KILL "$p" 2>/dev/null; done; rm -rf "$dir"' EXIT
# shellcheck source=tests/support/checks.sh
. "$(dirname "$0")/../support/checks.sh"

w=$dir/work
# samples FILE: the sound's samples as raw 16-bit words, hashed.
samples() { sox "$1" -t s16 - | md5sum; }
frames_read() {
  ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames \
    -of default=noprint_wrappers=1:nokey=1 "$1"
}
# The options of each run, and the files the line names.
runs=(
  "--wav $w/soak.wav --dump /dev/null|$w/soak.wav, /dev/null"
  "--video $w/v.mkv --wav $w/v.wav|$w/v.mkv, $w/v.wav"
  "--png $w/frames|$w/frames"
)
for r in "${runs[@]}"; do
  IFS='|' read -r opts files <<<"$r"
  rm -rf "$w"
  mkdir "$w"
  # shellcheck disable=SC2086  # the options are words
  "$capture" $opts >"$dir/out" 2>"$dir/err" </dev/null &
  pid=$!
  started+=("$pid")
  sleep 2.5
  kill -INT "$pid"
  wait "$pid"
  code=$?
  [ "$code" = 130 ] || fail "$opts: exit code $code, not 130: $(cat "$dir/err")"
  [ "$(wc -l <"$dir/err")" = 1 ] || fail "$opts: not one line on stderr: $(cat "$dir/err")"
  frame=$(sed -n 's/^novaris-capture: stopped by Ctrl+C at the end of frame \([0-9]*\); wrote \(.*\)$/\1/p' "$dir/err")
  named=$(sed -n 's/^novaris-capture: stopped by Ctrl+C at the end of frame [0-9]*; wrote \(.*\)$/\1/p' "$dir/err")
  [ -n "$frame" ] && [ "$frame" -gt 10 ] || fail "$opts: no frame in the line: $(cat "$dir/err")"
  [ "$named" = "$files" ] || fail "$opts: the line names '$named', not '$files'"
  hidden=$(find "$w" -name '.*')
  [ -z "$hidden" ] || fail "$opts: temporary files left: $hidden"
  echo "$opts: $(cat "$dir/err")"
  case $opts in
  --wav*)
    soxi "$w/soak.wav" >/dev/null || fail "$opts: not a sound file"
    "$capture" --frames "$frame" --wav "$w/ref.wav" || fail "the --frames $frame run: exit $?"
    [ "$(samples "$w/soak.wav")" = "$(samples "$w/ref.wav")" ] ||
      fail "$opts: the sound is not that of --frames $frame"
    ;;
  --video*)
    [ "$(frames_read "$w/v.mkv")" = "$frame" ] || fail "$opts: $(frames_read "$w/v.mkv") frames, not $frame"
    errors=$(ffmpeg -v error -i "$w/v.mkv" -f null - 2>&1)
    [ -z "$errors" ] || fail "$opts: decoding the video: $errors"
    # The video's sound is the WAV's, and the WAV that of --frames.
    cmp -s <(ffmpeg -v error -i "$w/v.mkv" -map 0:a -f s16le -) <(sox "$w/v.wav" -t s16 -) ||
      fail "$opts: the video's sound differs from the WAV"
    ;;
  --png*)
    count=$(find "$w/frames" -name 'frame-*.png' | wc -l)
    [ "$count" = "$frame" ] || fail "$opts: $count PNGs, not $frame"
    last=$(printf '%s/frames/frame-%06d.png' "$w" "$frame")
    [ -f "$last" ] || fail "$opts: no $last"
    bad=$(cd "$w/frames" && pngcheck -q ./*.png 2>&1)
    [ -z "$bad" ] || fail "$opts: pngcheck: $(echo "$bad" | head -n 3)"
    ;;
  esac
done
finish
