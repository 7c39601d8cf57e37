#!/bin/bash
# The core under Debian's RetroArch on Xvfb, as a user runs it
# (retroarch -L novaris_libretro.so, no content): it runs the frames it is
# asked for, its screenshot of the last one (the core's own picture, not
# the scaled window's) is one of the capture's frames exactly, and its log
# says the core's timing: 70.086 frames a second (RetroArch prints it to
# two places, 70.09), sound at 44,100 Hz, XRGB8888 pixels, no content.
# Then a run without an end of its own: RetroArch's Start (the keyboard's
# Enter) is Esc, the farewell text screen comes up at 720 x 400, and a
# button (Start again) makes the core shut RetroArch down, which then ends
# by itself, cleanly. (Without a window manager RetroArch gives the core no
# key events, only the pad's state: the keyboard callback is tested under
# the tests' own frontend.)
#
# Usage: retroarch_test.sh CORE CAPTURE DUMP_FRAMES
set -u
core=$1 capture=$2 dump_frames=$3
work=$(mktemp -d)
here=$(dirname "$0")
# shellcheck source=tests/support/checks.sh
. "$here/../support/checks.sh"
# shellcheck source=tests/support/xvfb.sh
. "$here/../support/xvfb.sh"
trap 'stop_xvfb; rm -rf "$work"' EXIT
command -v retroarch >/dev/null || { echo "FAIL: retroarch is missing; ./setup.sh --test installs it"; exit 1; }

start_xvfb
# RetroArch keeps its settings, history and saves in a home of its own here;
# the GL driver runs on Mesa's software renderer under Xvfb, and the sound
# goes nowhere.
mkdir -p "$work/home"
cat >"$work/retroarch.cfg" <<CFG
video_driver = "gl"
audio_driver = "null"
audio_enable = "false"
input_driver = "x"
video_gpu_screenshot = "false"
config_save_on_exit = "false"
menu_driver = "rgui"
libretro_info_path = "$work"
screenshot_directory = "$work"
CFG
frames=120
HOME=$work/home XDG_CONFIG_HOME=$work/home XDG_RUNTIME_DIR=$work \
  timeout -k 5 120 retroarch --verbose --config "$work/retroarch.cfg" -L "$core" --max-frames=$frames \
  --max-frames-ss --max-frames-ss-path="$work/shot.png" >"$work/retroarch.log" 2>&1
code=$?
[ "$code" = 0 ] || fail "retroarch exit code $code: $(tail -n 5 "$work/retroarch.log")"

grep -q 'SET_SUPPORT_NO_GAME: yes' "$work/retroarch.log" || fail "the log does not show a core without content"
grep -q 'SET_PIXEL_FORMAT: XRGB8888' "$work/retroarch.log" || fail "the log does not show XRGB8888 pixels"
grep -qE 'Game = 70\.09 Hz' "$work/retroarch.log" || fail "the log does not report 70.09 Hz (70.086)"
grep -q 'Set audio input rate to: 44100.00 Hz' "$work/retroarch.log" || fail "the log does not report 44100 Hz"
grep -E 'Game = |audio input rate' "$work/retroarch.log"

if [ ! -s "$work/shot.png" ]; then
  fail "no screenshot"
else
  size=$(identify -format '%wx%h' "$work/shot.png")
  [ "$size" = 320x200 ] || fail "the screenshot is $size, not the core's 320x200"
  convert "$work/shot.png" -depth 8 "rgb:$work/shot.rgb"
  "$capture" --frames $frames --dump "$work/run.dump" >/dev/null || fail "capture exit $?"
  if frame=$("$dump_frames" "$work/run.dump" | python3 "$here/../support/match_frame.py" --raw "$work/shot.rgb"); then
    echo "RetroArch's screenshot is the capture's frame $frame"
  else
    fail "RetroArch's screenshot: $frame"
  fi
fi

# Esc as RetroArch's Start, then a key on the text screen. Keys go to the
# window under the pointer (there is no window manager).
# (RetroArch by default goes on with its menu when a core shuts down;
# told not to, it ends.)
printf '%s\n' 'pause_nonactive = "false"' 'load_dummy_on_core_shutdown = "false"' >>"$work/retroarch.cfg"
HOME=$work/home XDG_CONFIG_HOME=$work/home XDG_RUNTIME_DIR=$work \
  timeout -k 5 60 retroarch --verbose --config "$work/retroarch.cfg" -L "$core" >"$work/esc.log" 2>&1 &
retroarch_pid=$!
win=
for _ in $(seq 100); do
  win=$(xdotool search --name RetroArch 2>/dev/null | head -n1)
  [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || fail "no RetroArch window"
# The core's first frames, then Start held for a moment.
for _ in $(seq 100); do
  grep -q 'SET_KEYBOARD_CALLBACK' "$work/esc.log" && break
  sleep 0.1
done
sleep 0.5
xdotool mousemove --window "$win" 100 100
xdotool keydown Return && sleep 0.3 && xdotool keyup Return
for _ in $(seq 100); do
  grep -q 'SET_GEOMETRY: 720x400' "$work/esc.log" && break
  sleep 0.1
done
grep -q 'the intro ended (exit code 0)' "$work/esc.log" || fail "Start did not end the intro"
grep -q 'SET_GEOMETRY: 720x400, Aspect: 1.333' "$work/esc.log" ||
  fail "no geometry change to the 720 x 400 text screen"
sleep 0.5
grep -q 'Environ\]: SHUTDOWN' "$work/esc.log" && fail "the core shut down before a key"
xdotool keydown Return && sleep 0.3 && xdotool keyup Return
wait "$retroarch_pid"
code=$?
[ "$code" = 0 ] || fail "RetroArch's exit code after the text screen: $code (124: it did not end)"
grep -q 'Environ\]: SHUTDOWN' "$work/esc.log" || fail "the core did not ask for the shutdown"
grep -E 'intro ended|SET_GEOMETRY|SHUTDOWN' "$work/esc.log"
finish
