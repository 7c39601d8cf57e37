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

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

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

# Starts a private Xvfb and exports DISPLAY. The display number is drawn at
# random from a wide range rather than left to Xvfb, which takes the lowest
# free one: with many tests at once, a new server would often get the number
# of one that is just shutting down, and that one's clean-up removes the new
# server's socket. A server nobody can reach is replaced by one on another
# number.
start_xvfb() {
  require Xvfb xdotool
  local attempt number i
  for attempt in $(seq 10); do
    number=$((1000 + RANDOM % 30000))
    : >"$work/display"
    Xvfb ":$number" -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp \
      3>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    for i in $(seq 200); do
      [ -s "$work/display" ] && break
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.05
    done
    if [ -s "$work/display" ] && DISPLAY=":$number" xdotool getdisplaygeometry >/dev/null 2>&1; then
      export DISPLAY=":$number"
      unset WAYLAND_DISPLAY
      return 0
    fi
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=
  done
  echo "FAIL: Xvfb did not start: $(cat "$work/xvfb.log")" >&2
  exit 1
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

# Presses and releases a key in the window. xdotool's complaint that the
# window is gone (when novaris closes it on the press) does not matter.
press() {
  xdotool key --window "$1" "$2" 2>/dev/null || true
}

# shellcheck source=tests/support/farewell.sh
. "$(dirname "${BASH_SOURCE[0]}")/../support/farewell.sh"

finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
  fi
  echo "all checks passed"
}
