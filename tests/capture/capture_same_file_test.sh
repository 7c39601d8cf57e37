#!/bin/bash
# Two outputs naming one file, and options given twice, are bad options:
# one line on stderr naming both, exit code 2, before anything runs, so
# nothing is written and a file already there is left as it was. Outputs
# that only look alike (two names in one folder, a dangling link) and
# devices that any number of writers may share still run.
#
# Usage: capture_same_file_test.sh CAPTURE
set -u
capture=$(realpath "$1")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# shellcheck source=tests/support/checks.sh
. "$(dirname "$0")/../support/checks.sh"

w=$dir/work
# options | what stderr says (a pattern) ; run in $w/sub, where "keep" is an
# existing file, "link" a symbolic link to it, "hard" a hard link to it and
# "up" a symbolic link to the folder above; "dangling" points to "missing",
# "chain" to "dangling" and "tomkv.wav" to "x.mkv", none of them there.
refused=(
  "--wav x.mkv --video x.mkv|--wav x.mkv and --video x.mkv name the same file"
  "--dump a --wav a|--dump a and --wav a name the same file"
  "--dro d --dump d|--dump d and --dro d name the same file"
  "--vgm v --dro v|--dro v and --vgm v name the same file"
  "--vgm ./v --wav v|--wav v and --vgm ./v name the same file"
  "--vgm link --song hard|--vgm link and --song hard name the same file"
  "--song s --dump s|--dump s and --song s name the same file"
  "--dump ./b --wav b|--dump ./b and --wav b name the same file"
  "--dump ../sub/b --dro b|--dump ../sub/b and --dro b name the same file"
  "--dump up/sub/b --dro ./b|--dump up/sub/b and --dro ./b name the same file"
  "--png frames --wav ./frames|--png frames and --wav ./frames name the same file"
  "--dump keep --wav link|--dump keep and --wav link name the same file"
  "--dump hard --dro keep|--dump hard and --dro keep name the same file"
  "--video $w/sub/keep.mkv --wav keep.mkv|--wav keep.mkv and --video $w/sub/keep.mkv name the same file"
  "--wav tomkv.wav --video x.mkv|--wav tomkv.wav and --video x.mkv name the same file"
  "--dump dangling --dro missing|--dump dangling and --dro missing name the same file"
  "--dump chain --wav up/sub/missing|--dump chain and --wav up/sub/missing name the same file"
  "--frames 3 --frames 4|--frames is given twice"
  "--wav one.wav --wav two.wav|--wav is given twice"
  "--no-card --no-card|--no-card is given twice"
  "--png p --every 2 --every 3|--every is given twice"
  "--esc-at 5 --esc-at 6|--esc-at is given twice"
)
setup() {
  rm -rf "$w"
  mkdir -p "$w/sub"
  cd "$w/sub" || exit 1
  echo kept >keep
  echo kept >keep.mkv
  ln -s keep link
  ln keep hard
  ln -s .. up
  ln -s missing dangling
  ln -s x.mkv tomkv.wav
  ln -s ../sub/dangling chain
}
listing() { (cd "$w" && find . | sort && md5sum sub/keep sub/keep.mkv); }
for c in "${refused[@]}"; do
  IFS='|' read -r opts want <<<"$c"
  setup
  before=$(listing)
  # shellcheck disable=SC2086  # the options are words
  timeout 30 "$capture" --frames 2 $opts >"$dir/out" 2>"$dir/err" </dev/null
  code=$?
  [ "$code" = 2 ] || fail "$opts: exit code $code, not 2: $(cat "$dir/err")"
  grep -qF -- "$want" "$dir/err" || fail "$opts: stderr does not say '$want': $(cat "$dir/err")"
  case $want in
    *"same file") [ "$(wc -l <"$dir/err")" = 1 ] || fail "$opts: not one line: $(cat "$dir/err")" ;;
  esac
  [ "$(listing)" = "$before" ] || fail "$opts: something was written: $(listing)"
  [ -s "$dir/out" ] && fail "$opts: stdout: $(cat "$dir/out")"
done
# The repeat of --frames itself, which the cases above add to each run.
setup
timeout 30 "$capture" --frames 2 --frames 2 >/dev/null 2>"$dir/err"
[ $? = 2 ] && grep -q -- "--frames is given twice" "$dir/err" || fail "--frames twice: $(cat "$dir/err")"

# A dangling link is followed as the shell's `>` follows it: the file is
# made where the links lead, and the links stay.
setup
"$capture" --frames 2 --dump chain --wav tomkv.wav >/dev/null 2>"$dir/err" || fail "dangling links: $(cat "$dir/err")"
[ -L chain ] && [ -L dangling ] && [ -L tomkv.wav ] || fail "dangling links: a link was replaced: $(ls -l)"
[ "$(stat -c %s missing 2>/dev/null)" = $((2 * 64768)) ] || fail "dangling links: no dump where they lead"
[ "$(head -c 4 x.mkv 2>/dev/null)" = RIFF ] || fail "dangling links: no WAV where the link leads"

# Alike but apart: each runs whole.
apart=(
  "--dump a --wav b"
  "--dump /dev/null --wav /dev/null --dro /dev/null --vgm /dev/null"
  "--dump dangling --dro missing.dro"
  "--dro song.dro --vgm song.vgm"
  "--key 2:30 --key 2:158 --dump a"
  "--png frames --dump frames.dump"
)
for opts in "${apart[@]}"; do
  setup
  # shellcheck disable=SC2086  # the options are words
  timeout 30 "$capture" --frames 2 $opts >"$dir/out" 2>"$dir/err" </dev/null
  code=$?
  [ "$code" = 0 ] || fail "$opts: exit code $code: $(cat "$dir/err")"
done
finish
