# Shared by the shell tests (sourced, not run).

# Prints the bytes the exit sequence writes: the two lines of the farewell
# file $1, the first ended by CR LF LF, the second by CR LF.
expected_farewell() {
  { head -n1 "$1" | tr -d '\r\n'; printf '\r\n\n'; sed -n 2p "$1" | tr -d '\r\n'; printf '\r\n'; }
}
