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

# start OPTIONS...: the capture in the background, its pid in $pid.
start() {
  rm -rf "$w"
  mkdir "$w"
  "$capture" "$@" >"$dir/out" 2>"$dir/err" </dev/null &
  pid=$!
  started+=("$pid")
}

# ended WHAT: waits for the capture to end, its exit code in $code; one
# still running two minutes on lost the Ctrl+C, and is killed.
ended() {
  for _ in $(seq 240); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.5
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid"
    fail "$1: still running two minutes after Ctrl+C"
  fi
  wait "$pid"
  code=$?
}

# --loudness measures in a run of its own first: Ctrl+C there ends it as in
# the recording's run, endless or with an end far off, and the recording
# is that of --frames at that frame, measured over the same frames.
for end in "" "--esc-at 100000"; do
  # shellcheck disable=SC2086  # the options are words
  start $end --loudness -16 --wav "$w/l.wav"
  sleep 2.5
  kill -INT "$pid"
  ended "--loudness $end"
  frame=$(sed -n 's/^novaris-capture: stopped by Ctrl+C at the end of frame \([0-9]*\); wrote .*$/\1/p' "$dir/err")
  [ "$code" = 130 ] && [ -n "$frame" ] || fail "--loudness $end: exit $code: $(cat "$dir/err")"
  [ "$(wc -l <"$dir/err")" = 2 ] || fail "--loudness $end: not the gain and the stop: $(cat "$dir/err")"
  "$capture" --frames "${frame:-1}" --loudness -16 --wav "$w/ref.wav" 2>/dev/null || fail "--frames $frame --loudness: exit $?"
  cmp -s "$w/l.wav" "$w/ref.wav" || fail "--loudness $end: the sound is not that of --frames $frame"
  echo "--loudness $end: $(tail -n1 "$dir/err")"
done

# A second Ctrl+C ends the run at once and says so; nothing is left but
# the PNGs already named. (The first one ends the measuring run; the
# second comes in the recording's run, which takes as long again.)
for o in "--wav $w/l.wav|nothing written" "--png $w/p --wav $w/l.wav|nothing written but the PNGs already in $w/p"; do
  IFS='|' read -r opts said <<<"$o"
  # shellcheck disable=SC2086  # the options are words
  start --loudness -16 $opts
  sleep 2.5
  kill -INT "$pid"
  sleep 0.5
  kill -INT "$pid"
  ended "$opts, a second Ctrl+C"
  last=$(tail -n1 "$dir/err")
  [ "$code" = 130 ] && [ "$last" = "novaris-capture: stopped by a second Ctrl+C: $said" ] ||
    fail "$opts, a second Ctrl+C: exit $code: $(cat "$dir/err")"
  left=$(find "$w" -type f ! -name 'frame-*.png')
  [ -z "$left" ] || fail "$opts, a second Ctrl+C: left $left"
done

# Ctrl+C before the --from frame: nothing was recorded, so nothing is
# named as written; a line says so and the exit code is 1.
for loudness in "" "--loudness -16"; do
  # shellcheck disable=SC2086  # the options are words
  start --from 10000000 $loudness --wav "$w/l.wav" --dump "$w/d.bin"
  sleep 1.5
  kill -INT "$pid"
  ended "before --from $loudness"
  pattern="^novaris-capture: stopped by Ctrl+C at the end of frame [0-9]*, before frame 10000000 where the recording starts: nothing written to $w/l.wav, $w/d.bin\$"
  [ "$code" = 1 ] && grep -q "$pattern" "$dir/err" || fail "before --from $loudness: exit $code: $(cat "$dir/err")"
  [ -z "$(find "$w" -type f)" ] || fail "before --from $loudness: left $(find "$w" -type f)"
done
finish
