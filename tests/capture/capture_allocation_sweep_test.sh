#!/bin/bash
# Every single allocation of a capture made to fail in turn, with the
# project's preload library counting allocations from main: a short run of
# each kind of output, each allocation of it failed once (a sample of them
# where a run makes thousands), and a sample with every allocation from
# some point on failing. Whatever fails, the run ends as a run does:
#  - exit code 0 (the failure was got round) with every output named, or
#    the intro's own 203 (its buffer, before the first frame) with a line
#    that nothing was recorded and no output named, or
#  - exit code 1 with one line of the capture's own on stderr (libraries
#    may add theirs), no output named and nothing hidden left behind (PNGs
#    of frames before the failure stay, each one whole).
# Never an abort or a crash in the project's code: a crash writes its stack
# (the preload library does that), and the first frame outside the C and
# C++ run-time libraries says whose code it was. Crashes inside a library
# (FFmpeg, libsndfile) are listed, not failed; the list is printed.
#
# The sample: when a run makes more than SWEEP_RUNS (default 120)
# allocations, every K-th is failed, K the count over SWEEP_RUNS, starting
# at the K/2-th so that the start and the end both fall in.
#
# Usage: capture_allocation_sweep_test.sh CAPTURE FAIL_MALLOC_SO
set -u
capture=$(realpath "$1")
shim=$(realpath "$2")
runs=${SWEEP_RUNS:-120}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# shellcheck source=tests/support/checks.sh
. "$(dirname "$0")/../support/checks.sh"

w=$dir/work
# options | the way allocations fail: "once" or "from" (that one and every later)
cases=(
  "--dump d.bin --wav s.wav|once"
  "--wav s.flac --dro r.dro|once"
  "--vgm r.vgm --dro r.dro|once"
  "--png p|once"
  "--video v.mkv|once"
  "--video v.mp4|once"
  "--video v.mp4 --wav s.wav --png p --dump d.bin|from"
)
# the library a crash was in (the first frame past the run-time's), or
# "project" when it was the capture's own code.
culprit() {
  grep '^fail-malloc-frame ' "$1" | awk '{print $2, $3}' |
    grep -v -E '/(libc\.so|libstdc\+\+\.so|libgcc_s\.so|libm\.so|ld-linux|libnovaris_fail_malloc\.so)' |
    head -n 1 | {
    read -r file symbol
    if [ "$file" = "$capture" ]; then echo project; else echo "$(basename "${file:-?}") ${symbol:-?}"; fi
  }
}
: >"$dir/library_crashes"
total_runs=0
for c in "${cases[@]}"; do
  IFS='|' read -r opts how <<<"$c"
  rm -rf "$w" && mkdir "$w"
  # shellcheck disable=SC2086  # the options are words
  (cd "$w" && env LD_PRELOAD="$shim" NOVARIS_ALLOCATION_COUNT="$dir/count" \
    "$capture" --frames 12 $opts >/dev/null 2>&1) || fail "$opts: the run without failures: exit $?"
  count=$(cat "$dir/count")
  step=$(((count + runs - 1) / runs))
  echo "$opts: $count allocations, every $step-th failed ($how)"
  for ((n = (step + 1) / 2; n <= count; n += step)); do
    rm -rf "$w" && mkdir "$w"
    suffix=
    [ "$how" = from ] && suffix=+
    # shellcheck disable=SC2086  # the options are words
    (cd "$w" && env LD_PRELOAD="$shim" NOVARIS_FAIL_ALLOCATION="$n$suffix" NOVARIS_CRASH_STACK=1 \
      timeout 60 "$capture" --frames 12 $opts >/dev/null 2>"$dir/err" </dev/null)
    code=$?
    total_runs=$((total_runs + 1))
    what="$opts, allocation $n$suffix"
    if [ "$code" = 134 ] || [ "$code" = 139 ] || [ "$code" = 135 ] || [ "$code" = 136 ] ||
      [ "$code" = 133 ] || [ "$code" = 127 ]; then
      # GLib, which some of FFmpeg's libraries load when the video module
      # is opened, ends the program on purpose (a breakpoint trap) when it
      # cannot allocate; so does the dynamic loader (exit 127) when a thread
      # first touches the thread-local data of a library loaded with the
      # module and that cannot be allocated.
      if [ "$code" = 133 ] && grep -q 'GLib-ERROR.*failed to allocate' "$dir/err"; then
        who="libglib-2.0.so.0 g_error"
      elif [ "$code" = 127 ] && grep -q 'cannot allocate memory for thread-local data' "$dir/err"; then
        who="ld-linux thread-local-data"
      elif [ "$code" = 127 ]; then
        fail "$what: exit code 127: $(head -n 3 "$dir/err")"
        continue
      else
        who=$(culprit "$dir/err")
      fi
      if [ "$who" = project ]; then
        fail "$what: exit code $code in the project's code: $(grep -v fail-malloc-frame "$dir/err" | head -n 3)"
      else
        echo "$who (exit $code, $what)" >>"$dir/library_crashes"
      fi
      continue
    fi
    named=$(cd "$w" && find . -type f ! -path './p/frame-*' ! -name '.*' | sort | tr '\n' ' ')
    hidden=$(cd "$w" && find . -mindepth 1 -name '.*' | tr '\n' ' ')
    [ -z "$hidden" ] || fail "$what: hidden files left: $hidden"
    case $code in
    203)
      # The intro's buffer, before its first frame: nothing recorded.
      grep -q "^novaris-capture: the run ended before its first frame: nothing written" "$dir/err" ||
        fail "$what: exit code 203: $(cat "$dir/err")"
      [ -z "$named" ] || fail "$what: outputs named with nothing recorded: $named"
      ;;
    0)
      for f in $opts; do
        case $f in --*) continue ;; esac
        [ -e "$w/$f" ] || fail "$what: exit code $code without $f"
      done
      ;;
    1)
      own=$(grep -c '^novaris' "$dir/err")
      [ "$own" = 1 ] || fail "$what: $own lines of the capture's own on stderr: $(cat "$dir/err")"
      [ -z "$named" ] || fail "$what: outputs named after the failure: $named"
      if [ -d "$w/p" ] && [ -n "$(ls "$w/p")" ]; then
        bad=$(cd "$w/p" && pngcheck -q ./*.png 2>&1)
        [ -z "$bad" ] || fail "$what: a PNG left that is not whole: $bad"
      fi
      ;;
    *) fail "$what: exit code $code: $(head -n 3 "$dir/err")" ;;
    esac
  done
done
echo "$total_runs runs; crashes inside libraries:"
sort "$dir/library_crashes" | awk '{print $1, $2}' | uniq -c
finish
