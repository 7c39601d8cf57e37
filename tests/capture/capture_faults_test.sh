#!/bin/bash
# The capture program where things go wrong or get odd: bad options,
# outputs that cannot be written, closed standard descriptors, broken
# pipes, output shared with the intro's, an interrupted run. Every output
# is all or nothing: no file under its name unless it is whole.
#
# Usage: capture_faults_test.sh CAPTURE FAREWELL_TXT
set -u
capture=$1 farewell=$2
dir=$(mktemp -d)
trap 'chmod -R u+w "$dir" 2>/dev/null; rm -rf "$dir"' EXIT
# shellcheck source=tests/support/checks.sh
. "$(dirname "$0")/../support/checks.sh"
record=64768
# shellcheck source=tests/support/farewell.sh
. "$(dirname "$0")/../support/farewell.sh"
expected_farewell "$farewell" >"$dir/farewell"
# Nothing in the work directory but what the test made: no leftovers.
clean() { [ -z "$(ls -A "$dir/work")" ] || fail "$1: left behind: $(ls -A "$dir/work")"; }
mkdir "$dir/work"

# Bad options: a message and exit 2, nothing written.
bad_options=(
  "--video $dir/work/v.avi" "--video $dir/work/v" "--video-size 1441x1080 --video $dir/work/v.mp4"
  "--video-size 1440x1079 --video $dir/work/v.mp4" "--video-size 1440 --video $dir/work/v.mp4"
  "--video-size 0x0 --video $dir/work/v.mp4" "--video-size 1440x1080 --video $dir/work/v.mkv"
  "--video-size 1440x1080" "--png-size 960x720" "--every 3" "--png-size 9x --png $dir/work/p"
  "--esc-at 0" "--key 0:5" "--key 00:5" "--frames 0"
)
for bad in "${bad_options[@]}"; do
  # shellcheck disable=SC2086
  timeout 20 "$capture" $bad >/dev/null 2>"$dir/err"
  code=$?
  [ "$code" = 2 ] || fail "'$bad' exit $code"
  [ -s "$dir/err" ] || fail "'$bad' gave no message"
done
for option in --dump --wav --png --song --video --dro --vgm; do
  timeout 20 "$capture" --frames 5 "$option" "" >/dev/null 2>"$dir/err"
  code=$?
  [ "$code" = 2 ] || fail "$option '' exit $code"
  grep -q "empty" "$dir/err" || fail "$option '': $(head -n1 "$dir/err")"
done
clean "bad options"

# Leading zeros are fine, however many.
"$capture" --frames 000000000007 --esc-at 003 --dump "$dir/work/z.bin" >/dev/null || fail "leading zeros exit $?"
[ "$(stat -c %s "$dir/work/z.bin")" = $((3 * record)) ] || fail "leading zeros: records"
rm -f "$dir/work/z.bin"

# Outputs that cannot be written: a missing directory, one no one may
# write in (/proc, even for root), a full disk (/dev/full). Exit 1 at once
# (no --frames: the run would never end otherwise), a message that names
# the file and the reason, no file under the name.
mkdir "$dir/locked" && chmod 555 "$dir/locked"
for option in --dump --wav --dro --vgm --song "--video" "--video"; do
  for target in "$dir/work/missing/out" /proc/out /dev/full; do
    name=$target
    [ "$option" = --video ] && name=$target.mkv
    [ "$target" = /dev/full ] && name=/dev/full
    [ "$option" = --video ] && [ "$target" = /dev/full ] && continue
    timeout 60 "$capture" "$option" "$name" >/dev/null 2>"$dir/err"
    code=$?
    [ "$code" = 1 ] || fail "$option $name: exit $code"
    grep -qF "$name" "$dir/err" || fail "$option $name: message names no file: $(cat "$dir/err")"
    case $target in
    /dev/full) reason="No space left on device" ;;
    /proc/*) reason="" ;;
    *) reason="No such file or directory" ;;
    esac
    [ -z "$reason" ] || grep -qF "$reason" "$dir/err" || fail "$option $name: $(cat "$dir/err")"
    [ "$target" = /dev/full ] || [ ! -e "$name" ] || fail "$option $name: a file was left"
  done
done
# A full disk under each format (a name with its ending, linked to
# /dev/full): the same words, whichever library writes it (the .webp is
# written whole at the end, and needs a known end).
for of in "--video mkv" "--video mp4" "--video webm" "--video gif" "--video webp" "--wav wav" \
  "--wav flac" "--dro dro" "--vgm vgm" "--dump bin"; do
  read -r option kind <<<"$of"
  ln -sf /dev/full "$dir/full.$kind"
  end=()
  [ "$kind" = webp ] && end=(--frames 50)
  timeout 60 "$capture" "${end[@]}" "$option" "$dir/full.$kind" >/dev/null 2>"$dir/err"
  code=$?
  [ "$code" = 1 ] &&
    [ "$(cat "$dir/err")" = "novaris-capture: writing $dir/full.$kind failed: No space left on device" ] ||
    fail "$option $kind on a full disk: exit $code: $(cat "$dir/err")"
done
# A read-only directory (where permissions bind: not for root).
if ! touch "$dir/locked/probe" 2>/dev/null; then
  timeout 60 "$capture" --dump "$dir/locked/d.bin" >/dev/null 2>"$dir/err"
  [ "$?" = 1 ] && grep -q "Permission denied" "$dir/err" || fail "read-only dir: $(cat "$dir/err")"
else
  rm -f "$dir/locked/probe"
fi
clean "unwritable outputs"

# One output failing takes the others with it: none looks whole.
timeout 60 "$capture" --dump "$dir/work/d.bin" --png "$dir/work/p" --video "$dir/work/v.mkv" \
  --dro "$dir/work/r.dro" --vgm "$dir/work/r.vgm" --wav /dev/full >/dev/null 2>"$dir/err"
[ "$?" = 1 ] || fail "one failing output: exit not 1"
[ -e "$dir/work/d.bin" ] || [ -e "$dir/work/v.mkv" ] || [ -e "$dir/work/r.dro" ] ||
  [ -e "$dir/work/r.vgm" ] &&
  fail "one failing output: others were left: $(ls "$dir/work")"
rm -rf "$dir/work/p"  # the directory itself was made; its PNGs may stand whole
clean "one failing output"

# --png makes its directory, as mkdir -p does; a file in the way fails.
"$capture" --frames 4 --every 2 --png "$dir/work/a/b/c" >/dev/null || fail "png mkdir exit $?"
[ "$(ls "$dir/work/a/b/c" | tr '\n' ' ')" = "frame-000002.png frame-000004.png " ] ||
  fail "png names: $(ls -a "$dir/work/a/b/c")"
touch "$dir/work/file"
"$capture" --frames 4 --png "$dir/work/file" >/dev/null 2>"$dir/err"
[ "$?" = 1 ] && grep -qF "$dir/work/file" "$dir/err" || fail "png into a file: $(cat "$dir/err")"
rm -rf "$dir/work/a" "$dir/work/file"

# Closed standard descriptors: the outputs get none of them and hold only
# their own bytes.
"$capture" --esc-at 5 --dump "$dir/work/d.bin" --wav "$dir/work/w.wav" >&- 2>&- <&-
[ "$?" = 0 ] || fail "closed descriptors: exit not 0"
[ "$(stat -c %s "$dir/work/d.bin")" = $((5 * record)) ] || fail "closed stdout: dump holds more"
cmp -s -n 4 "$dir/work/w.wav" <(printf RIFF) || fail "closed stdout: WAV does not start with RIFF"
samples=$(( ($(stat -c %s "$dir/work/w.wav") - 44) % 4 ))
[ "$samples" = 0 ] || fail "closed stdout: WAV's samples at an odd offset"
rm -f "$dir/work/d.bin" "$dir/work/w.wav"
"$capture" --esc-at 5 --dump "$dir/work/d.bin" >&-
[ "$?" = 0 ] || fail "closed stdout alone: exit not 0"
[ "$(stat -c %s "$dir/work/d.bin")" = $((5 * record)) ] || fail "closed stdout alone: dump holds more"
rm -f "$dir/work/d.bin"

# A closed pipe on standard output: no death by SIGPIPE, the exit code
# stays the intro's, every output whole.
"$capture" --esc-at 100 --dump "$dir/work/d.bin" --wav "$dir/work/w.wav" 2>"$dir/err" | true
code=${PIPESTATUS[0]}
[ "$code" = 0 ] || fail "broken pipe: exit $code"
[ "$(stat -c %s "$dir/work/d.bin" 2>/dev/null)" = $((100 * record)) ] || fail "broken pipe: dump cut"
[ "$(stat -c %s "$dir/work/w.wav" 2>/dev/null)" -gt 100000 ] || fail "broken pipe: WAV empty"
rm -f "$dir/work/d.bin" "$dir/work/w.wav"

# Standard output carries the intro's own bytes: an output on that file,
# into a file or a pipe, directly or through a link, is refused as two
# outputs on one file, before anything runs.
ln -s /dev/stdout "$dir/so.mp4"
for o in "--dump /dev/stdout" "--video $dir/so.mp4" "--wav /proc/self/fd/1"; do
  for into in file pipe; do
    # shellcheck disable=SC2086  # the options are words
    if [ $into = file ]; then
      "$capture" --esc-at 5 $o >"$dir/out" 2>"$dir/err"
      code=$?
    else
      "$capture" --esc-at 5 $o 2>"$dir/err" | cat >"$dir/out"
      code=${PIPESTATUS[0]}
    fi
    [ "$code" = 2 ] && [ ! -s "$dir/out" ] && grep -q -- "^novaris-capture: $o and standard output name the same file$" "$dir/err" ||
      fail "$o into a $into: exit $code, $(stat -c %s "$dir/out") bytes out: $(cat "$dir/err")"
  done
done
# The file standard output goes to, under its own name.
: >"$dir/work/d.bin"
"$capture" --esc-at 5 --dump "$dir/work/d.bin" >"$dir/work/d.bin" 2>"$dir/err"
[ $? = 2 ] && [ ! -s "$dir/work/d.bin" ] || fail "--dump onto stdout's file: $(cat "$dir/err")"
rm -f "$dir/work/d.bin" "$dir/so.mp4"
# --song runs no intro: standard output is its own.
"$capture" --song /dev/stdout | cmp -s - <("$capture" --song /dev/stdout >/dev/null; "$capture" --song "$dir/s.hsc"; cat "$dir/s.hsc") ||
  fail "--song to standard output"
rm -f "$dir/s.hsc"

# The intro's bytes come out of one run: the farewell once, whatever
# option runs the intro more than once inside.
for o in "--wav $dir/work/l.wav" "--wav $dir/work/l.wav --loudness -16" \
  "--video $dir/work/l.mkv --loudness -14"; do
  # shellcheck disable=SC2086  # the options are words
  "$capture" --esc-at 200 $o >"$dir/out" 2>/dev/null || fail "$o: exit $?"
  cmp -s "$dir/out" "$dir/farewell" || fail "$o: stdout is $(stat -c %s "$dir/out") bytes, not the farewell's $(stat -c %s "$dir/farewell")"
  rm -f "$dir/work/"*
done

# A recording that gets no frame (the run ends before the --from frame)
# names no output as written: one line, exit 1, no file, for every kind.
for name in v.mkv v.mp4 v.webm v.gif v.webp p/q w.wav w.flac r.dro d.bin; do
  case $name in
  *.dro) option=--dro ;; *.bin) option=--dump ;; *.wav | *.flac) option=--wav ;;
  p/q) option=--png ;; *) option=--video ;;
  esac
  # A 0 in the port ends the run in frame 64; the .webp needs an end given.
  "$capture" --frames 1000 --key 65:0 --from 500 "$option" "$dir/work/$name" >/dev/null 2>"$dir/err"
  code=$?
  want="novaris-capture: the run ended after frame 64, before frame 500 where the recording starts: nothing written to $dir/work/$name"
  [ "$code" = 1 ] && [ "$(cat "$dir/err")" = "$want" ] || fail "$option $name with no frame: exit $code: $(cat "$dir/err")"
  [ -z "$(ls -A "$dir/work")" ] || fail "$option $name with no frame: left $(ls -A "$dir/work")"
  rm -rf "${dir:?}/work/"*
done

# Ended by SIGTERM or SIGHUP: the program dies of the signal, its outputs
# go (Ctrl+C, which keeps them whole, has a test of its own).
for signal in TERM HUP; do
  "$capture" --dump "$dir/work/i.bin" --wav "$dir/work/i.wav" --video "$dir/work/i.mkv" >/dev/null &
  pid=$!
  sleep 0.5
  kill -"$signal" "$pid"
  wait "$pid"
  code=$?
  [ "$code" = $((128 + $(kill -l "$signal"))) ] || fail "SIG$signal: exit $code"
  clean "run ended by SIG$signal"
done

finish
