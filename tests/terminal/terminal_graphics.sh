#!/bin/bash
# novaris-term in real terminals under Xvfb: Debian's xterm as a VT340 with
# sixels, and kitty (Mesa's OpenGL on the CPU) with its graphics, each at two
# sizes. The program is stopped between two frames of its writer (so the
# last frame is whole on screen), the terminal's window is shot, and the
# picture compared with the capture's frame of that number.
#
# Usage: terminal_graphics.sh NOVARIS_TERM NOVARIS_CAPTURE FAREWELL_TXT
set -u
term=$1
capture=$2
farewell=$3
source "$(dirname "$0")/../window/window_xvfb.sh"
compare="$(dirname "$0")/compare_picture.py"
require xterm kitty import python3
start_xvfb
expected_farewell "$farewell" >"$work/expected"
# PSNR bound: the scalers differ (chafa's, or kitty's own, against bilinear
# here) and the texture is noise at the scale of one pixel, so even the
# right frame measures only about 29-33 dB; a frame half a second away, the
# same scene, measures 15-20 dB.
bound=25

# shellcheck source=tests/terminal/freeze.sh
. "$(dirname "$0")/freeze.sh"

# run NAME MODE CLASS COMMAND...: the terminal runs novaris-term; the rest
# of the checks follow.
run() {
  local name=$1 mode=$2 class=$3
  shift 3
  local dir=$work/$name
  mkdir -p "$dir"
  "$@" sh -c "NOVARIS_STAMPS=1 exec '$term' --mode $mode >'$dir/out' 2>'$dir/err'" \
    >"$dir/terminal.log" 2>&1 &
  local terminal_pid=$!
  started_pids+=("$terminal_pid")
  local i pid=
  for i in $(seq 300); do
    pid=$(pgrep -n -f "^$term --mode $mode" 2>/dev/null)
    shown=$(grep -c shown "$dir/err" 2>/dev/null)
    [ -n "$pid" ] && [ "${shown:-0}" -gt 30 ] && break
    sleep 0.1
  done
  if [ -z "$pid" ]; then
    fail "$name: novaris-term did not start: $(cat "$dir/err" "$dir/terminal.log" 2>/dev/null | tail -n 5)"
    return
  fi
  started_pids+=("$pid")
  sleep 1
  # The writer is stopped between two frames, the terminal's window shot
  # and the picture compared. The terminal may take a while to draw what it
  # has (kitty draws with OpenGL on the CPU here), so the window is shot up
  # to three times a second apart; and the stop can land just after one of
  # the writes of a frame (the writer follows the bytes the terminal took
  # between them), leaving it half sent, so up to three stops are tried.
  local attempt look compared=failed frame place control window
  window=$(xdotool search --class "$class" | head -n1)
  for attempt in 1 2 3; do
    if ! freeze "$pid"; then
      fail "$name: the writer was never caught waiting"
      return
    fi
    frame=$(grep '^novaris-stamp shown' "$dir/err" | tail -n1 | cut -d' ' -f3)
    place=$(grep '^novaris-stamp place' "$dir/err" | tail -n1 | cut -d' ' -f3-)
    "$capture" --frames "$frame" --png "$dir/frames" --every 1 >/dev/null 2>&1 ||
      fail "$name: the capture failed"
    control=$((frame > 40 ? frame - 35 : frame + 35))
    [ "$control" -gt "$frame" ] && "$capture" --frames "$control" --png "$dir/frames" --every 1 >/dev/null 2>&1
    sleep 2
    for look in 1 2 3; do
      import -window "$window" "$dir/shot.png"
      # shellcheck disable=SC2086
      if compared=$(/usr/bin/python3 "$compare" "$dir/shot.png" \
                      "$(printf '%s/frames/frame-%06d.png' "$dir" "$frame")" \
                      "$(printf '%s/frames/frame-%06d.png' "$dir" "$control")" $place "$bound" \
                      $([ "$mode" = sixels ] && echo sixel) 2>&1); then
        echo "$compared"
        compared=
        break
      fi
      echo "$name: stop $attempt, look $look: $(echo "$compared" | head -n 1)"
      sleep 1
    done
    kill -CONT "$pid"
    [ -z "$compared" ] && break
    sleep 0.5
  done
  [ -z "$compared" ] || { echo "$compared"; fail "$name: frame $frame, placed $place"; }
  echo "$name: frame $frame, placed $place"
  # XTEST, not a sent event: xterm ignores those.
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window" 2>/dev/null
  xdotool key Escape 2>/dev/null || true
  wait_exit "$pid" 15 2>/dev/null || true
  for i in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  cmp -s "$dir/out" "$work/expected" || fail "$name: stdout is not the farewell: $(od -c "$dir/out" | head -n 3)"
  cp "$dir/shot.png" "${SHOTS_DIR:-$dir}/$name.png" 2>/dev/null || true
  kill "$terminal_pid" 2>/dev/null
  wait "$terminal_pid" 2>/dev/null
}

xterm_args=(xterm -ti vt340 -xrm 'XTerm*decTerminalID: vt340' -xrm 'XTerm*numColorRegisters: 256'
            -b 0 -fn 6x13)
run xterm-80x30 sixels XTerm "${xterm_args[@]}" -geometry 80x30+0+0 -e
run xterm-120x40 sixels XTerm "${xterm_args[@]}" -geometry 120x40+0+0 -e
kitty_args=(env LIBGL_ALWAYS_SOFTWARE=1 kitty --config NONE -o placement_strategy=top-left
            -o window_padding_width=0 -o remember_window_size=no -o font_size=10)
run kitty-640x480 kitty kitty "${kitty_args[@]}" -o initial_window_width=640 -o initial_window_height=480
run kitty-1000x600 kitty kitty "${kitty_args[@]}" -o initial_window_width=1000 -o initial_window_height=600
finish
