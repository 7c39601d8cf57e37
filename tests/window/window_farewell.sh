#!/bin/bash
# The text screen the intro ends on, in a window under Xvfb. After Esc and
# the fade the window shows the farewell lines in the VGA text font at their
# rows and columns: the screenshot is, pixel for pixel, the text screen that
# the same code draws from the farewell's bytes (with the cursor shown or
# not). The window is still there 3 s later; Shift alone and F12 (which
# saves the text screen) leave it there; a key then ends the program with
# exit code 0 and exactly the bytes on stdout. With /# the identification
# line goes to stdout before the window opens, and the text screen holds
# only the farewell. A click or closing the window end the text screen too,
# and SIGTERM and SIGINT end it at once; closing the window during the intro
# ends the program after the exit sequence, without the text screen's wait.
#
# Usage: tests/window_farewell.sh NOVARIS FAREWELL_TXT TEXT_SCREEN_PICTURE [KEEP_PNG [DOCS_PNG]]
# KEEP_PNG: where to keep a PNG of the text screen's screenshot; DOCS_PNG:
# the README's copy of it, which must show the same.
set -u
novaris=$1
farewell=$2
picture_tool=$3
keep=${4:-}
docs=${5:-}
here=$(dirname "$0")
source "$here/window_xvfb.sh"
require xwd convert compare identify xdg-user-dir
start_xvfb
export SDL_AUDIODRIVER=dummy
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME/Shots" "$XDG_CONFIG_HOME"
echo 'XDG_PICTURES_DIR="$HOME/Shots"' >"$XDG_CONFIG_HOME/user-dirs.dirs"

expected_farewell "$farewell" >"$work/farewell"
"$picture_tool" "$work/farewell" 960 720 "$work/expected" || fail "cannot draw the expected text screen"

# Starts novaris with the arguments given, waits for its window and presses
# Esc; then waits until stdout holds $1 bytes. Sets pid and window.
start_and_leave() {
  local want=$1 i
  shift
  "$novaris" "$@" >"$work/out" 2>"$work/err" &
  pid=$!
  started_pids+=("$pid")
  window=$(find_window) || {
    fail "$*: no window within 20 s; stderr: $(cat "$work/err")"
    return 1
  }
  sleep 0.5
  press "$window" Escape
  for i in $(seq 150); do
    [ "$(stat -c %s "$work/out")" -ge "$want" ] && break
    sleep 0.1
  done
  [ "$(stat -c %s "$work/out")" = "$want" ] || {
    fail "$*: stdout holds $(stat -c %s "$work/out") bytes 15 s after Esc, not $want"
    return 1
  }
  sleep 0.3
}

# The window's picture is the expected text screen, with or without the
# cursor; up to five tries, as the picture may be on its way.
check_text_screen() {
  local name=$1 try on off
  for try in 1 2 3 4 5; do
    xwd -silent -id "$window" | convert xwd:- -type TrueColor "$work/$name.ppm" 2>/dev/null
    on=$(compare -metric AE "$work/$name.ppm" "$work/expected-on.ppm" null: 2>&1)
    off=$(compare -metric AE "$work/$name.ppm" "$work/expected-off.ppm" null: 2>&1)
    if [ "$on" = 0 ] || [ "$off" = 0 ]; then
      echo "$name: the window shows the farewell's text screen (cursor $([ "$on" = 0 ] && echo shown || echo hidden))"
      if [ -n "$keep" ]; then convert "$work/$name.ppm" "$keep" && echo "kept as $keep"; fi
      if [ -n "$docs" ] && [ "$(compare -metric AE "$docs" "$work/$name.ppm" null: 2>&1)" != 0 ] &&
        [ "$(compare -metric AE "$docs" "$work/expected-on.ppm" null: 2>&1)" != 0 ] &&
        [ "$(compare -metric AE "$docs" "$work/expected-off.ppm" null: 2>&1)" != 0 ]; then
        fail "$docs is not the text screen the window shows now; copy $keep there"
      fi
      return 0
    fi
    sleep 0.2
  done
  cp "$work/$name.ppm" "${TMPDIR:-/tmp}/novaris-text-$name.ppm" 2>/dev/null
  fail "$name: the window is not the text screen: $on pixels differ with the cursor, $off without (kept as ${TMPDIR:-/tmp}/novaris-text-$name.ppm)"
}

still_there() {
  kill -0 "$pid" 2>/dev/null && xdotool search --name "$window_title" >/dev/null 2>&1
}

id_line=$(mktemp -p "$work")
for args in "" "/#"; do
  if [ -z "$args" ]; then
    : >"$id_line"
    name=plain
  else
    identification_line "$id_line"
    grep -q 'HSC' "$id_line" || fail "no identification line with /#: $(od -c "$id_line" | head -n 2)"
    name=ident
  fi
  want=$((145 + $(stat -c %s "$id_line")))
  # shellcheck disable=SC2086  # no arguments, or the one
  start_and_leave "$want" $args || continue
  check_text_screen "$name"
  sleep 3
  still_there || fail "$name: the window is gone 3 s after the text screen came up"
  if [ "$name" = plain ]; then
    press "$window" Shift_L
    sleep 0.5
    still_there || fail "Shift alone ended the text screen"
    press "$window" F12
    for i in $(seq 50); do
      grep -q 'saved the picture as' "$work/err" && break
      sleep 0.1
    done
    shot=$(sed -n 's/^novaris: saved the picture as //p' "$work/err")
    [ -n "$shot" ] && [ "$(identify -format '%wx%h' "$shot" 2>/dev/null)" = 960x720 ] ||
      fail "F12 on the text screen saved no 960 x 720 picture: $(cat "$work/err")"
    if [ -n "$shot" ]; then
      differing=$(compare -metric AE "$shot" "$work/expected-on.ppm" null: 2>&1)
      [ "$differing" = 0 ] || differing=$(compare -metric AE "$shot" "$work/expected-off.ppm" null: 2>&1)
      [ "$differing" = 0 ] || fail "F12's picture is not the text screen ($differing pixels differ)"
    fi
    still_there || fail "F12 ended the text screen"
  fi
  press "$window" space
  wait_exit "$pid" 5
  [ "$exit_code" = 0 ] || fail "$name: exit code after a key: $exit_code; stderr: $(cat "$work/err")"
  cmp -s "$work/out" <(cat "$id_line" "$work/farewell") ||
    fail "$name: stdout is not as it should be: $(od -c "$work/out" | tail -n 4)"
  echo "$name: a key ended the text screen with exit code 0 and $want bytes on stdout"
done

# A click and closing the window end the text screen; SIGTERM and SIGINT
# end it at once.
for how in click close TERM INT; do
  start_and_leave 145 || continue
  case $how in
    click) xdotool mousemove --window "$window" 300 300 click 1 ;;
    close) python3 "$here/close_window.py" "$window" ;;
    *) kill -s "$how" "$pid" ;;
  esac
  wait_exit "$pid" 1
  [ "$exit_code" = 0 ] || fail "$how: the text screen did not end at once with exit code 0: $exit_code"
  cmp -s "$work/out" "$work/farewell" || fail "$how: stdout is not the farewell"
  echo "$how: ended the text screen with exit code 0"
done

# Closing the window during the intro goes through the exit sequence and
# then ends the program without waiting on the text screen.
"$novaris" >"$work/out" 2>"$work/err" &
pid=$!
started_pids+=("$pid")
if window=$(find_window); then
  sleep 0.5
  python3 "$here/close_window.py" "$window"
  wait_exit "$pid" 10
  [ "$exit_code" = 0 ] || fail "closed during the intro: exit code $exit_code; stderr: $(cat "$work/err")"
  cmp -s "$work/out" "$work/farewell" || fail "closed during the intro: stdout is not the farewell"
  echo "closed during the intro: exit code $exit_code without waiting on the text screen"
else
  fail "no window within 20 s; stderr: $(cat "$work/err")"
fi

if xdotool search --name "$window_title" >/dev/null 2>&1; then
  fail "a window is still there after the programs ended"
fi
finish
