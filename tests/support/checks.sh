# Shared by the shell tests (sourced, not run): the count of failed checks
# and the test's end.

failures=0

# Reports one failed check; the test goes on to the next.
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Ends the test: exit code 1 when a check failed.
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
  fi
  echo "all checks passed"
  exit 0
}
