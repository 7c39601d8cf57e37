# Shared by the window tests (sourced, not run): a private Xvfb, starting
# novaris and finding its window, waiting for a process with a time limit,
# and clean-up of everything started. Installs nothing: ./setup.sh --test
# does.

window_title='NoVaRiS KeLTHaRa'
work=$(mktemp -d)
started_pids=()

# shellcheck source=tests/support/xvfb.sh
. "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"

cleanup() {
  local pid
  for pid in "${started_pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  stop_xvfb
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
require xdotool

# Prints the id of novaris's window once it is shown; fails after 20 s, or
# as soon as process $1 (when given) has ended.
find_window() {
  local pid=${1:-} i id
  for i in $(seq 200); do
    id=$(xdotool search --onlyvisible --name "$window_title" 2>/dev/null | head -n1)
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    [ -z "$pid" ] || kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# Starts $novaris in the background with standard output to $1, standard
# error to $work/err and the NAME=VALUE settings that follow added to its
# environment, and waits for its window: sets pid and window. Fails the
# check and returns 1 when no window shows.
start_novaris() {
  local out=$1
  shift
  env "$@" "$novaris" >"$out" 2>"$work/err" &
  pid=$!
  started_pids+=("$pid")
  if ! window=$(find_window "$pid"); then
    if kill -0 "$pid" 2>/dev/null; then
      fail "no window titled '$window_title' within 20 s; stderr: $(cat "$work/err")"
    else
      fail "novaris ended before its window showed; stderr: $(cat "$work/err")"
    fi
    return 1
  fi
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

# Writes to $1 the identification line a run with /# writes before the
# farewell, taken from a run ended at once (SIGTERM: the exit sequence, then
# the 145 bytes of the farewell, which are cut off).
identification_line() {
  "$novaris" /# >"$work/id-run" 2>/dev/null &
  local id_pid=$!
  started_pids+=("$id_pid")
  sleep 1
  kill -TERM "$id_pid"
  wait_exit "$id_pid" 15
  head -c $(($(stat -c %s "$work/id-run") - 145)) "$work/id-run" >"$1"
}
