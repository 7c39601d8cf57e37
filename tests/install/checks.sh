# Shared by the install tests (sourced, not run): their arguments, a
# temporary folder removed at the end, and the count of checks.
#   BUILD_DIR SOURCE_DIR VERSION
build=${1:?usage: $(basename "$0") BUILD_DIR SOURCE_DIR VERSION}
source=${2:?usage: $(basename "$0") BUILD_DIR SOURCE_DIR VERSION}
version=${3:?usage: $(basename "$0") BUILD_DIR SOURCE_DIR VERSION}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }
pass() { passed=$((passed + 1)); }

# The closing line, and the exit code: 1 when a check failed.
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
}
