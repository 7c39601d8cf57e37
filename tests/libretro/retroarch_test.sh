#!/bin/bash
# The core under Debian's RetroArch on Xvfb, as a user runs it
# (retroarch -L novaris_libretro.so, no content): it runs the frames it is
# asked for, its screenshot of the last one (the core's own picture, not
# the scaled window's) is one of the capture's frames exactly, and its log
# says the core's timing: 70.086 frames a second (RetroArch prints it to
# two places, 70.09), sound at 44,100 Hz, XRGB8888 pixels, no content.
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
  timeout 120 retroarch --verbose --config "$work/retroarch.cfg" -L "$core" --max-frames=$frames \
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
finish
