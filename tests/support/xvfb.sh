# Shared by the shell tests and benches (sourced, not run): a private Xvfb.

xvfb_pid=

# Starts Xvfb on a display it picks itself (so that runs side by side never
# meet), sets xvfb_pid and exports DISPLAY; its display number and log go
# into the folder $1 ($work when not given). Exits 1 when Xvfb is missing,
# ends or does not start within 10 s.
# -noreset: by default an X server starts over whenever its last client
# leaves and refuses connections meanwhile, so a program started just after
# another one ended (even xdotool) could find no display.
start_xvfb() {
  local dir=${1:-$work}
  if ! command -v Xvfb >/dev/null; then
    echo "FAIL: Xvfb is missing; ./setup.sh --test installs it" >&2
    exit 1
  fi
  Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" \
    2>"$dir/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 200); do
    [ -s "$dir/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.05
  done
  if [ ! -s "$dir/display" ]; then
    echo "FAIL: Xvfb did not start: $(cat "$dir/xvfb.log")" >&2
    exit 1
  fi
  export DISPLAY=":$(head -n1 "$dir/display")"
  unset WAYLAND_DISPLAY
}

# Stops the Xvfb start_xvfb started, if it runs.
stop_xvfb() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=
  fi
}
