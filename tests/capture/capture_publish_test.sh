#!/bin/bash
# How finished outputs take their names: a file already there keeps its
# mode, with /proc and without it; a PNG folder that holds another run's
# frames is said to; a disk that fills up under --png leaves every frame
# before the one the message names. Without /proc (a container or a chroot;
# here a mount namespace where an empty file system hides it) every output
# is still written whole and named, through a hidden file beside it that is
# renamed, and nothing hidden is left behind. The part without /proc is
# skipped, with the reason, where the test may not make a mount namespace.
#
# Usage: capture_publish_test.sh CAPTURE
set -u
capture=$(realpath "$1")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# shellcheck source=tests/support/checks.sh
. "$(dirname "$0")/../support/checks.sh"

w=$dir/work
outputs=(--dump "$w/d.bin" --wav "$w/s.wav" --dro "$w/r.dro" --video "$w/v.mkv" --png "$w/p")
# check WHAT: the outputs of a 30-frame run are there and whole.
check() {
  [ "$(stat -c %s "$w/d.bin")" = $((30 * 64768)) ] || fail "$1: the dump is not 30 records"
  soxi "$w/s.wav" >/dev/null 2>&1 || fail "$1: the WAV is not whole"
  [ "$(head -c 8 "$w/r.dro")" = DBRAWOPL ] || fail "$1: the register log is not one"
  frames=$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames \
    -of default=noprint_wrappers=1:nokey=1 "$w/v.mkv")
  [ "$frames" = 30 ] || fail "$1: the video has '$frames' frames, not 30"
  [ "$(find "$w/p" -name 'frame-*.png' | wc -l)" = 30 ] || fail "$1: not 30 PNGs"
  hidden=$(find "$w" -name '.*')
  [ -z "$hidden" ] || fail "$1: hidden files left: $hidden"
}
# modes: each output file made first with a mode of its own.
prepare() {
  rm -rf "$w"
  mkdir "$w"
  for f in d.bin s.wav r.dro v.mkv; do
    echo old >"$w/$f"
  done
  chmod 600 "$w/d.bin"
  chmod 640 "$w/s.wav"
  chmod 604 "$w/r.dro"
  chmod 755 "$w/v.mkv"
}
modes() { stat -c '%n %a' "$w/d.bin" "$w/s.wav" "$w/r.dro" "$w/v.mkv"; }

prepare
want=$(modes)
"$capture" --frames 30 "${outputs[@]}" >/dev/null 2>"$dir/err" || fail "with /proc: exit $?: $(cat "$dir/err")"
check "with /proc"
[ "$(modes)" = "$want" ] || fail "with /proc: modes changed: $(modes)"

# A new file gets the mode an ordinary one would: 0666 less the umask.
rm -rf "$w"
mkdir "$w"
(umask 027 && "$capture" --frames 3 --dump "$w/new.bin") || fail "new file: exit $?"
[ "$(stat -c %a "$w/new.bin")" = 640 ] || fail "new file: mode $(stat -c %a "$w/new.bin"), not 640"

# A folder that holds another run's frames: said, and the run goes on.
rm -rf "$w"
"$capture" --frames 3 --png "$w/p" 2>"$dir/err" || fail "first PNG run: exit $?"
[ -s "$dir/err" ] && fail "first PNG run: stderr: $(cat "$dir/err")"
"$capture" --frames 5 --png "$w/p" 2>"$dir/err" || fail "second PNG run: exit $?"
grep -qF "$w/p already holds 3 frame-*.png from another run" "$dir/err" ||
  fail "second PNG run: stderr does not say so: $(cat "$dir/err")"
[ "$(find "$w/p" -name 'frame-*.png' | wc -l)" = 5 ] || fail "second PNG run: not 5 PNGs"

if ! unshare -m true 2>/dev/null; then
  echo "SKIP without /proc and a full disk: no mount namespace can be made here (unshare -m needs CAP_SYS_ADMIN)"
  finish
fi

# A disk that fills up under --png, while frames are in flight on the
# workers: the message names the first frame not written, and every frame
# before it is on disk and whole.
rm -rf "$w"
mkdir "$w"
unshare -m sh -c '
  mount -t tmpfs -o size=4m none "$1" || exit 77
  "$0" --png "$1/p" 2>"$1.err"
  echo $? >"$1.code"
  cp -r "$1" "$1.copy"' "$capture" "$w"
if [ -f "$w.code" ]; then
  [ "$(cat "$w.code")" = 1 ] || fail "full disk under --png: exit $(cat "$w.code")"
  first=$(sed -n 's/^novaris-capture: writing .*frame-0*\([0-9]*\)\.png failed: No space left on device$/\1/p' "$w.err")
  on_disk=$(find "$w.copy/p" -name 'frame-*.png' | wc -l)
  last=$(find "$w.copy/p" -name 'frame-*.png' | sort | tail -n 1 | sed 's/.*frame-0*\([0-9]*\)\.png/\1/')
  echo "full disk under --png: $(cat "$w.err"); $on_disk frames on disk, the last $last"
  [ -n "$first" ] || fail "full disk under --png: $(cat "$w.err")"
  [ "$on_disk" = $((first - 1)) ] && [ "${last:-0}" = $((first - 1)) ] ||
    fail "full disk under --png: the message names frame $first, the disk holds $on_disk frames up to $last"
  # Up to sixteen workers write at once: the disk is big enough for many
  # more frames than that, or there would be nothing here to check.
  [ "$on_disk" -ge 16 ] || fail "full disk under --png: only $on_disk frames fitted"
  bad=$(cd "$w.copy/p" && pngcheck -q ./*.png 2>&1)
  [ -z "$bad" ] || fail "full disk under --png: a PNG is not whole: $bad"
  hidden=$(find "$w.copy/p" -name '.*')
  [ -z "$hidden" ] || fail "full disk under --png: hidden files left: $hidden"
else
  echo "SKIP a full disk: no file system can be mounted in the mount namespace"
fi
rm -rf "$w.copy" "$w.code" "$w.err"

prepare
# The sanitizers read their options and the threads from /proc: a
# sanitized capture has only its own /proc/PID/fd covered (the shell's PID,
# which exec keeps), which is what naming a file through /proc needs.
hide=/proc
grep -q __asan_init "$capture" && hide='/proc/$$/fd'
unshare -m sh -c "
  mount -t tmpfs none $hide || exit 77
  [ -e /proc/self/fd/0 ] && exit 78
  exec \"\$0\" --frames 30 \"\$@\"" "$capture" "${outputs[@]}" >/dev/null 2>"$dir/err"
code=$?
if [ "$code" = 77 ]; then
  echo "SKIP without /proc: /proc cannot be covered in the mount namespace"
  finish
fi
[ "$code" = 78 ] && fail "without /proc: /proc is still there"
[ "$code" = 0 ] || fail "without /proc: exit $code: $(cat "$dir/err")"
check "without /proc"
[ "$(modes)" = "$want" ] || fail "without /proc: modes changed: $(modes)"
finish
