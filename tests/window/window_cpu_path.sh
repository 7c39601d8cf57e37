#!/bin/bash
# novaris under Xvfb on a machine without a GPU device (no /dev/dri, no
# NVIDIA node): it draws on the CPU without ever making an OpenGL renderer,
# so no OpenGL driver is loaded and no driver threads run. Skipped (exit
# code 77) on a machine with a GPU device, where the probe is wanted.
#
# Usage: tests/window_cpu_path.sh NOVARIS
set -u
novaris=$1
if [ -e /dev/dri ] || [ -e /dev/nvidiactl ]; then
  echo "skipped: this machine has a GPU device"
  exit 77
fi
source "$(dirname "$0")/window_xvfb.sh"
start_xvfb

start_novaris "$work/out" SDL_AUDIODRIVER=no-such-driver || finish
sleep 0.5
drivers=$(grep -E -o '[^/ ]*(_dri|gallium|LLVM|GLX_mesa)[^/ ]*\.so[.0-9]*' "/proc/$pid/maps" | sort -u)
[ -z "$drivers" ] || fail "OpenGL drivers loaded: $drivers"
threads=$(ls "/proc/$pid/task" | wc -l)
# The main thread and SDL's few (no sound thread without a device).
[ "$threads" -le 4 ] || fail "$threads threads run: $(cat /proc/$pid/task/*/comm | sort | uniq -c | tr '\n' ' ')"
echo "threads: $threads; resident: $(grep VmRSS "/proc/$pid/status")"
press "$window" Escape
wait_exit "$pid" 15
[ "$exit_code" = 0 ] || fail "exit code $exit_code; stderr: $(cat "$work/err")"
finish
