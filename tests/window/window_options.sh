#!/bin/bash
# novaris's own options, as a table: for each command line, what stdout
# holds, what stderr holds, the exit code, and whether a window opened.
# Without a window the program runs with no display and no sound device at
# all, so an answer that needed either would fail; with one, under Xvfb, the
# run is ended by SIGTERM (which goes through the intro's exit sequence).
#
# Usage: tests/window_options.sh NOVARIS FAREWELL_TXT VERSION
set -u
novaris=$1
farewell=$2
version=$3
source "$(dirname "$0")/window_xvfb.sh"
start_xvfb
expected_farewell "$farewell" >"$work/farewell"
printf 'usage: novaris' >"$work/usage"
echo "novaris $version" >"$work/version"
: >"$work/empty"

# The identification line, as a run with /# writes it before the farewell.
identification_line "$work/ident"
cat "$work/ident" "$work/farewell" >"$work/ident+farewell"
grep -q HSC "$work/ident" || fail "no identification line: $(od -c "$work/ident" | head -n 2)"

# arguments | stdout: a file it equals, or begins with (prefix:) | stderr:
# empty, or a text its one line holds | exit code | window: no, or its size
cases=(
  "--help|prefix:usage||0|no"
  "--version|version||0|no"
  "--fullscreen --size 800x600 --version|version||0|no"
  "--bogus|empty|novaris: unknown option --bogus|2|no"
  "--help=yes|empty|novaris: unknown option --help=yes|2|no"
  "--size|empty|novaris: --size wants a size|2|no"
  "--size 10x10|empty|novaris: --size 10x10: not a size|2|no"
  "--size 800|empty|novaris: --size 800: not a size|2|no"
  "|farewell||0|960x720"
  "/#|ident+farewell||0|960x720"
  "-- --anything /#|ident+farewell||0|960x720"
  "-- --help|farewell||0|960x720"
  "/# --help|farewell||0|960x720"
  "--size 800x600 -- /#|ident+farewell||0|800x600"
  "--size=640x480|farewell||0|640x480"
)
for c in "${cases[@]}"; do
  IFS='|' read -r args want_out want_err want_code want_window <<<"$c"
  read -r -a argv <<<"$args"
  if [ "$want_window" = no ]; then
    env -u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=no-such-driver \
      timeout 10 "$novaris" "${argv[@]}" >"$work/out" 2>"$work/err" </dev/null
    code=$?
    window=no
  else
    SDL_AUDIODRIVER=dummy "$novaris" "${argv[@]}" >"$work/out" 2>"$work/err" </dev/null &
    pid=$!
    started_pids+=("$pid")
    window=no
    if id=$(find_window); then
      window=$(xdotool getwindowgeometry "$id" | awk '/Geometry:/ { print $2 }')
    fi
    sleep 0.3
    kill -TERM "$pid"
    wait_exit "$pid" 15
    code=$exit_code
  fi
  what="novaris $args"
  [ "$code" = "$want_code" ] || fail "$what: exit code $code, not $want_code"
  [ "$window" = "$want_window" ] || fail "$what: window $window, not $want_window"
  case $want_out in
    prefix:*) cmp -s <(head -c "$(stat -c %s "$work/${want_out#prefix:}")" "$work/out") \
                "$work/${want_out#prefix:}" || fail "$what: stdout: $(head -n 2 "$work/out")" ;;
    *) cmp -s "$work/out" "$work/$want_out" || fail "$what: stdout is not $want_out: $(od -c "$work/out" | head -n 3)" ;;
  esac
  if [ -z "$want_err" ]; then
    [ -s "$work/err" ] && fail "$what: stderr: $(cat "$work/err")"
  else
    [ "$(wc -l <"$work/err")" = 1 ] || fail "$what: not one line on stderr: $(cat "$work/err")"
    grep -qF -- "$want_err" "$work/err" || fail "$what: stderr does not say '$want_err': $(cat "$work/err")"
  fi
  echo "$what: exit code $code, window $window, stdout $(stat -c %s "$work/out") bytes, stderr: $(head -c 80 "$work/err")"
done
finish
