# Shared by the window tests (sourced, not run): a private Xvfb, finding
# novaris's window, waiting for a process with a time limit, and clean-up of
# everything started. Installs nothing: ./setup.sh --test does.

window_title='NoVaRiS KeLTHaRa'
work=$(mktemp -d)
xvfb_pid=
started_pids=()

cleanup() {
  local pid
  for pid in "${started_pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=tests/support/checks.sh
. "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"

# Every named program must be there, or the test stops with what to install.
require() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "FAIL: $tool is missing; ./setup.sh --test installs what the window tests need" >&2
      exit 1
    fi
  done
}

# Starts Xvfb on a display it picks itself and exports DISPLAY. -noreset:
# by default an X server starts over whenever its last client leaves and
# refuses connections meanwhile, so a novaris started just after another
# program ended (even xdotool) could find no display.
start_xvfb() {
  require Xvfb xdotool
  Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" \
    2>"$work/xvfb.log" &
  xvfb_pid=$!
  local i
  for i in $(seq 200); do
    [ -s "$work/display" ] && break
    sleep 0.05
  done
  if [ ! -s "$work/display" ]; then
    echo "FAIL: Xvfb did not start: $(cat "$work/xvfb.log")" >&2
    exit 1
  fi
  export DISPLAY=":$(head -n1 "$work/display")"
  unset WAYLAND_DISPLAY
}

# Prints the id of novaris's window once it is shown; fails after 20 s.
find_window() {
  local i id
  for i in $(seq 200); do
    id=$(xdotool search --onlyvisible --name "$window_title" 2>/dev/null | head -n1)
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# Waits up to $2 seconds for process $1 to end and sets exit_code to its
# exit code, or to "timeout" (and kills it) when it did not end in time.
wait_exit() {
  local pid=$1 limit=$2 i
  for i in $(seq $((limit * 10))); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    exit_code=timeout
    return
  fi
  wait "$pid"
  exit_code=$?
}

# Presses and releases a key in the window. When novaris closes the window
# on the press, xdotool stops at the window that is gone before it lets go
# of the key; the server would then hold the key down for the next program
# (SDL reports keys held when its window gets the focus), so it is let go
# of here in any case.
press() {
  xdotool key --window "$1" "$2" 2>/dev/null || true
  xdotool keyup "$2" 2>/dev/null || true
}

# shellcheck source=tests/support/farewell.sh
. "$(dirname "${BASH_SOURCE[0]}")/../support/farewell.sh"
