# Shared by the shell tests (sourced, not run).

# Prints the bytes the exit sequence writes: the two lines of the farewell
# file $1, the first ended by CR LF LF, the second by CR LF.
expected_farewell() {
  { head -n1 "$1" | tr -d '\r\n'; printf '\r\n\n'; sed -n 2p "$1" | tr -d '\r\n'; printf '\r\n'; }
}

# After Esc in novaris's window $2: the intro ends on its text screen, which
# stays until a key; presses Space every half second until process $1 ends,
# at most $3 seconds, and sets exit_code as wait_exit does.
end_text_screen() {
  local pid=$1 window=$2 limit=$3 i
  for i in $(seq $((limit * 2))); do
    kill -0 "$pid" 2>/dev/null || break
    press "$window" space
    sleep 0.5
  done
  wait_exit "$pid" 1
}
