#!/bin/bash
# novaris-screensaver under Xvfb, given its window each way xscreensaver
# and a user give it: by $XSCREENSAVER_WINDOW (with --root, as xscreensaver
# starts it), by --window-id, and the root window itself. Each time the
# window shows one of the capture's frames exactly at the centres of its
# pixels, 4:3 and letterboxed in black; the screensaver maps no window of
# its own and opens no sound device (SDL's disk driver would write its
# file); SIGTERM ends it at once, cleanly. With --sound it does open the
# device. And without a window to draw into it says so and fails.
#
# Usage: screensaver_test.sh SCREENSAVER TEST_WINDOW CAPTURE DUMP_FRAMES
set -u
saver=$1 test_window=$2 capture=$3 dump_frames=$4
work=$(mktemp -d)
here=$(dirname "$0")
# shellcheck source=tests/support/checks.sh
. "$here/../support/checks.sh"
# shellcheck source=tests/support/xvfb.sh
. "$here/../support/xvfb.sh"
saver_pid= window_pid=
cleanup() {
  [ -n "$saver_pid" ] && kill "$saver_pid" 2>/dev/null
  [ -n "$window_pid" ] && kill "$window_pid" 2>/dev/null
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT

XVFB_SCREEN=1280x1024x24 start_xvfb
# The frames the screensaver may show first: the capture's, without a card
# as the screensaver runs without --sound.
frames=2000
"$capture" --no-card --frames $frames --dump "$work/run.dump" >/dev/null || fail "capture exit $?"

# Matches a screenshot of a window (xwd) against the capture's frames: the
# largest centred 4:3 rectangle holds the picture, read at the centre of
# each of its 320 x 200 pixels, and the bars beside it are black. Prints
# the frame's number.
match() {  # XWD_FILE
  convert "xwd:$1" -depth 8 "rgb:$work/shot.rgb" 2>"$work/convert.log" || return 1
  local size
  size=$(identify -format '%w %h' "xwd:$1") || return 1
  "$dump_frames" "$work/run.dump" | python3 "$here/../support/match_frame.py" "$work/shot.rgb" $size
}

# Waits until the window shows a picture of many colours (not its
# background, nor the cleared screen before the first frame), then takes
# its screenshot.
shot() {  # XWD_ARGS...
  local i
  for i in $(seq 100); do
    xwd -silent "$@" >"$work/shot.xwd" 2>/dev/null &&
      [ "$(convert "xwd:$work/shot.xwd" -format '%k' info: 2>/dev/null)" -gt 64 ] && return 0
    sleep 0.1
  done
  return 1
}

# Sends SIGTERM and waits for the end: it must come, and cleanly. The time
# it took is reported; the bound is a generous one, for a busy machine.
stop_saver() {  # WHAT
  local start end
  start=$(date +%s%N)
  kill -TERM "$saver_pid"
  for _ in $(seq 100); do
    kill -0 "$saver_pid" 2>/dev/null || break
    sleep 0.05
  done
  end=$(date +%s%N)
  if kill -0 "$saver_pid" 2>/dev/null; then
    fail "$1: still running 5 s after SIGTERM"
    kill -KILL "$saver_pid"
  fi
  wait "$saver_pid"
  local code=$?
  saver_pid=
  [ "$code" = 0 ] || fail "$1: exit code $code after SIGTERM: $(cat "$work/saver.err")"
  echo "$1: ended $(((end - start) / 1000000)) ms after SIGTERM"
}

# One way of being given the window: how it is started, the window to
# look at and its size.
check_way() {  # NAME WINDOW_SIZE|root ENV_WINDOW(yes|no) SAVER_ARGS...
  local name=$1 size=$2 env_window=$3
  shift 3
  local target=(-root) win=
  if [ "$size" != root ]; then
    coproc window_proc { "$test_window" ${size/x/ }; }
    window_pid=$window_proc_PID
    read -r win <&"${window_proc[0]}" || { fail "$name: no test window"; return; }
    target=(-id "$win")
  fi
  xwininfo -root -tree | grep -E '^ +0x' | sort >"$work/before"
  local env=(env -u XSCREENSAVER_WINDOW SDL_AUDIODRIVER=disk "SDL_DISKAUDIOFILE=$work/audio.raw")
  [ "$env_window" = yes ] && env+=("XSCREENSAVER_WINDOW=$win")
  local args=("$@")
  args=("${args[@]//@WIN@/$win}")
  rm -f "$work/audio.raw"
  "${env[@]}" "$saver" "${args[@]}" 2>"$work/saver.err" &
  saver_pid=$!
  # A large window's picture goes to the X server in several requests (the
  # root window's 5 MB here), and a shot taken between two of them holds
  # two frames at once: such a shot is taken again, up to five times.
  local frame look
  for look in 1 2 3 4 5; do
    if ! shot "${target[@]}"; then
      frame="the window shows nothing: $(cat "$work/saver.err")"
      break
    fi
    if frame=$(match "$work/shot.xwd"); then
      echo "$name: the window shows the capture's frame $frame"
      frame=
      break
    fi
  done
  if [ -n "$frame" ]; then
    fail "$name: $frame"
    cp "$work/shot.xwd" "/tmp/novaris-screensaver-$name.xwd"
  fi
  xwininfo -root -tree | grep -E '^ +0x' | sort >"$work/during"
  cmp -s "$work/before" "$work/during" ||
    fail "$name: windows changed while it ran: $(diff "$work/before" "$work/during")"
  [ ! -e "$work/audio.raw" ] || fail "$name: it opened a sound device without --sound"
  kill -0 "$saver_pid" 2>/dev/null || fail "$name: it ended by itself: $(cat "$work/saver.err")"
  stop_saver "$name"
  if [ -n "$window_pid" ]; then
    kill "$window_pid" 2>/dev/null
    wait "$window_pid" 2>/dev/null
    window_pid=
  fi
}

check_way xscreensaver 800x480 yes --root
check_way window-id 720x600 no --window-id @WIN@
check_way root root no -root

# With --sound the card plays into the sound device.
env -u XSCREENSAVER_WINDOW SDL_AUDIODRIVER=disk "SDL_DISKAUDIOFILE=$work/audio.raw" \
  "$saver" --root --sound 2>"$work/saver.err" &
saver_pid=$!
for _ in $(seq 100); do
  [ -s "$work/audio.raw" ] && break
  sleep 0.1
done
[ -s "$work/audio.raw" ] || fail "--sound: no sound written: $(cat "$work/saver.err")"
stop_saver --sound

# No window given: a clear message, and no picture anywhere.
out=$(env -u XSCREENSAVER_WINDOW "$saver" 2>&1)
code=$?
[ "$code" = 2 ] || fail "without a window: exit code $code, not 2"
[[ $out == *"no window to draw into"* ]] || fail "without a window: '$out'"
out=$(env -u XSCREENSAVER_WINDOW "$saver" --window-id 0x7fffff0 2>&1)
code=$?
[ "$code" = 1 ] || fail "a window that does not exist: exit code $code, not 1"
[[ $out == *"cannot be read"* ]] || fail "a window that does not exist: '$out'"

finish
