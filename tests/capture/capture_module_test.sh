#!/bin/bash
# The video module: the program links none of FFmpeg's libraries nor the
# previews' and loads them only for a --video output (and libsndfile,
# libebur128 and libpng only for --wav, --loudness and --png); it finds its module beside itself (the
# build tree) and in the install's library folder beside its own folder,
# wherever the tree is; a missing or broken module is one line, exit 1 and
# no output at all.
#
# Usage: capture_module_test.sh CAPTURE MODULE MODULE_DIR
# (MODULE_DIR: where the install puts the module, under the prefix)
set -u
capture=$1 module=$2 module_dir=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# shellcheck source=tests/support/checks.sh
. "$(dirname "$0")/../support/checks.sh"

# Linked: none of FFmpeg's libraries or the previews' in the program, all
# in the module.
linked=$(ldd "$capture" | grep -E 'lib(av|sw)[a-z]*\.so|libwebp|libgif' | head -3)
[ -z "$linked" ] || fail "the program links the video libraries: $linked"
for lib in avcodec avformat avutil swscale swresample webp webpmux gif; do
  ldd "$module" | grep -q "lib$lib\.so" || fail "the module does not link lib$lib"
done

# Loaded: FFmpeg's and the previews' libraries only for a video.
loads() {  # loads LIB ARGS...: true when the run loads LIB
  local lib=$1
  shift
  LD_DEBUG=files "$capture" --frames 2 "$@" 2>&1 >/dev/null | grep -q "file=$lib\.so"
}
mkdir -p "$dir/png"
for run in "--dump $dir/d.bin" "--wav $dir/s.wav" "--png $dir/png" "--dro $dir/r.dro"; do
  for lib in libavcodec libwebp libgif novaris-capture-video; do
    # shellcheck disable=SC2086
    loads $lib $run && fail "--frames 2 $run loads $lib"
  done
done
for kind in mkv mp4 webm gif webp; do
  loads libavcodec --video "$dir/v.$kind" || fail "--video .$kind does not load the module"
done

# The sound-file library (libsndfile and its codecs) and the loudness
# measure's are not linked either, and load only for the options that use
# them.
linked=$(ldd "$capture" | grep -E 'libsndfile|libFLAC|libvorbis|libopus|libmp3lame|libebur128|libpng' | head -3)
[ -z "$linked" ] || fail "the program links the sound libraries: $linked"
# run | loaded | not loaded
sound_runs=(
  "--dump $dir/d.bin --dro $dir/r.dro|-|libsndfile libebur128 libpng16"
  "--wav $dir/s.wav|libsndfile|libebur128 libpng16"
  "--wav $dir/s.flac --loudness -16|libsndfile libebur128|libpng16"
  "--png $dir/png|libpng16|libsndfile libebur128"
)
for r in "${sound_runs[@]}"; do
  IFS='|' read -r run loaded unloaded <<<"$r"
  for lib in $loaded; do
    # shellcheck disable=SC2086
    [ "$lib" = - ] || loads $lib $run || fail "--frames 2 $run does not load $lib"
  done
  for lib in $unloaded; do
    # shellcheck disable=SC2086
    [ "$lib" = - ] || ! loads $lib $run || fail "--frames 2 $run loads $lib"
  done
done
# A library that cannot be loaded (its name changed in a copy of the
# program): one line naming it, exit 1, nothing written.
for lib in libsndfile libebur128 libpng16; do
  sed "s/$lib\.so/${lib%?}X.so/" "$capture" >"$dir/renamed"
  chmod +x "$dir/renamed"
  rm -rf "$dir/s.wav" "$dir/d.bin" "$dir/png"
  "$dir/renamed" --frames 3 --dump "$dir/d.bin" --wav "$dir/s.wav" --loudness -16 --png "$dir/png" \
    >/dev/null 2>"$dir/err"
  code=$?
  [ "$code" = 1 ] && [ "$(grep -c . "$dir/err")" = 1 ] &&
    grep -qE "^novaris-capture: --(wav|loudness|png) cannot load its library: ${lib%?}X\.so" "$dir/err" ||
    fail "$lib missing: exit $code: $(cat "$dir/err")"
  [ ! -e "$dir/s.wav" ] && [ ! -e "$dir/d.bin" ] && [ ! -e "$dir/png" ] || fail "$lib missing: an output was written"
done
rm -f "$dir/renamed"

# Found: the program in a tree of its own, the module beside it or in the
# install's place; a video and the other outputs of the same run are whole.
writes_video() {  # writes_video PROGRAM: a whole .mkv and dump of 3 frames
  rm -f "$dir/out.mkv" "$dir/out.bin"
  "$1" --frames 3 --video "$dir/out.mkv" --dump "$dir/out.bin" 2>"$dir/err" &&
    [ "$(stat -c %s "$dir/out.bin")" = $((3 * 64768)) ] &&
    [ "$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames \
         -of csv=p=0 "$dir/out.mkv")" = 3 ]
}
mkdir -p "$dir/beside" "$dir/tree/bin" "$dir/tree/$module_dir"
cp "$capture" "$module" "$dir/beside/"
writes_video "$dir/beside/novaris-capture" ||
  fail "the module beside the program: no video: $(cat "$dir/err")"
cp "$capture" "$dir/tree/bin/"
cp "$module" "$dir/tree/$module_dir/"
writes_video "$dir/tree/bin/novaris-capture" ||
  fail "the module in the install's place: no video: $(cat "$dir/err")"
# Started by a relative path, through a link in another folder.
ln -s "$dir/tree/bin/novaris-capture" "$dir/link"
(cd "$dir" && writes_video ./link) || fail "started through a link: no video: $(cat "$dir/err")"

# Missing or broken: one line saying what is wrong, exit 1, nothing written;
# the outputs that need no module still work.
fails_cleanly() {  # fails_cleanly PROGRAM WHAT PATTERN
  rm -f "$dir/out.mkv" "$dir/out.bin"
  "$1" --frames 3 --dump "$dir/out.bin" --video "$dir/out.mkv" >/dev/null 2>"$dir/err"
  local code=$?
  [ "$code" = 1 ] || fail "$2: exit $code, not 1"
  [ "$(grep -c . "$dir/err")" = 1 ] || fail "$2: not one line: $(cat "$dir/err")"
  grep -qE "^novaris-capture: .*$3" "$dir/err" || fail "$2: the line does not say '$3': $(cat "$dir/err")"
  if [ -e "$dir/out.mkv" ] || [ -e "$dir/out.bin" ]; then fail "$2: an output was written"; fi
  rm -f "$dir/out.bin"
  "$1" --frames 3 --dump "$dir/out.bin" 2>"$dir/err" || fail "$2: --dump alone fails: $(cat "$dir/err")"
}
mkdir "$dir/alone"
cp "$capture" "$dir/alone/"
fails_cleanly "$dir/alone/novaris-capture" "no module" \
  "novaris-capture-video\.so.* is in neither $dir/$module_dir nor $dir/alone$"
echo "not a library" >"$dir/beside/novaris-capture-video.so"
fails_cleanly "$dir/beside/novaris-capture" "a broken module" "--video cannot load its libraries: .*novaris-capture-video\.so"

finish
