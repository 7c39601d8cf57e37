#!/bin/bash
# Runs a command on a private Xvfb (as tests/support/xvfb.sh starts it for
# the shell tests) and ends with the command's exit code; the Xvfb is
# stopped in any case. Ctrl+C, SIGTERM and SIGHUP reach the command as
# SIGTERM.
#
# Usage: tests/support/xvfb_run.sh COMMAND [ARGUMENT...]
set -u
if [ $# -eq 0 ]; then
  echo "usage: $0 COMMAND [ARGUMENT...]" >&2
  exit 2
fi
work=$(mktemp -d)
# shellcheck source=tests/support/xvfb.sh
. "$(dirname "$0")/xvfb.sh"
trap 'stop_xvfb; rm -rf "$work"' EXIT
start_xvfb

# In the background, so that a signal to this script can be passed on (a
# script's background commands ignore SIGINT, hence SIGTERM).
"$@" <&0 &
command_pid=$!
trap 'kill -TERM "$command_pid" 2>/dev/null' INT TERM HUP
wait "$command_pid"
code=$?
# A signal ends the wait early; the command is then still ending.
while kill -0 "$command_pid" 2>/dev/null; do
  wait "$command_pid"
  code=$?
done
exit "$code"
