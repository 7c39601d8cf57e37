#!/bin/bash
# The ways out of novaris in a window under Xvfb: Esc with stdout a full
# disk or a pipe that closes after 10 bytes (exit code 0 all the same); a
# pipe's reader gets end-of-file once the farewell is written, while the
# text screen stays; and SIGTERM, SIGINT and SIGHUP, which read as Esc (exit
# code 0, the whole farewell).
#
# Usage: tests/window_exits.sh NOVARIS FAREWELL_TXT
set -u
novaris=$1
farewell=$2
source "$(dirname "$0")/window_xvfb.sh"
start_xvfb
expected_farewell "$farewell" >"$work/expected"

# Starts novaris with stdout to $1 and waits for its window; sets pid, window.
start() {
  start_novaris "$1" || return 1
  # Past the card search (half a second without a card): a key pressed and
  # released inside a wait leaves only its release in the port.
  sleep 1
}

# Esc with stdout on a full disk.
if start /dev/full; then
  press "$window" Escape
  end_text_screen "$pid" "$window" 15
  [ "$exit_code" = 0 ] || fail "> /dev/full: exit code $exit_code; stderr: $(cat "$work/err")"
fi

# Esc with stdout a pipe whose reader stops after 10 bytes.
mkfifo "$work/pipe"
head -c 10 <"$work/pipe" >"$work/head" &
head_pid=$!
started_pids+=("$head_pid")
if start "$work/pipe"; then
  press "$window" Escape
  end_text_screen "$pid" "$window" 15
  [ "$exit_code" = 0 ] || fail "| head -c 10: exit code $exit_code; stderr: $(cat "$work/err")"
  wait_exit "$head_pid" 5
  cmp -s "$work/head" <(head -c 10 "$work/expected") || fail "| head -c 10: head got $(od -c "$work/head")"
fi

# Esc with stdout a pipe to cat: cat ends with the farewell, the text
# screen stays until a key.
mkfifo "$work/to-cat"
cat <"$work/to-cat" >"$work/cat" &
cat_pid=$!
started_pids+=("$cat_pid")
if start "$work/to-cat"; then
  press "$window" Escape
  wait_exit "$cat_pid" 15
  [ "$exit_code" = 0 ] || fail "| cat: no end-of-file 15 s after Esc (cat: $exit_code)"
  cmp -s "$work/cat" "$work/expected" || fail "| cat: cat got $(od -c "$work/cat" | head -n 3)"
  kill -0 "$pid" 2>/dev/null && xdotool search --name "$window_title" >/dev/null 2>&1 ||
    fail "| cat: the text screen did not stay after the end-of-file"
  press "$window" space
  wait_exit "$pid" 5
  [ "$exit_code" = 0 ] || fail "| cat: exit code $exit_code after a key; stderr: $(cat "$work/err")"
fi

# SIGTERM, SIGINT and SIGHUP: the exit sequence, as for Esc.
for signal in TERM INT HUP; do
  if start "$work/out.$signal"; then
    kill -s "$signal" "$pid"
    wait_exit "$pid" 15
    [ "$exit_code" = 0 ] || fail "SIG$signal: exit code $exit_code; stderr: $(cat "$work/err")"
    cmp -s "$work/out.$signal" "$work/expected" ||
      fail "SIG$signal: stdout is not the farewell: $(od -c "$work/out.$signal" | head -n 3)"
  fi
done

if xdotool search --name "$window_title" >/dev/null 2>&1; then
  fail "a window is still there after the programs ended"
fi
finish
