# Shared by the install tests (sourced, not run): their arguments, a
# temporary folder removed at the end, and the shell tests' fail and finish.
#   BUILD_DIR SOURCE_DIR VERSION
build=${1:?usage: $(basename "$0") BUILD_DIR SOURCE_DIR VERSION}
source=${2:?usage: $(basename "$0") BUILD_DIR SOURCE_DIR VERSION}
version=${3:?usage: $(basename "$0") BUILD_DIR SOURCE_DIR VERSION}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=tests/support/checks.sh
. "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
