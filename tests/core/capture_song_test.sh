#!/bin/bash
# The module `novaris-capture --song` writes is the built-in song byte for
# byte, and Debian's adplay, a player written elsewhere, plays it.
set -eu
capture=$1 adplay_test=$2 source_module=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$capture" --song "$dir/written.hsc"
cmp "$dir/written.hsc" "$source_module"
sh "$adplay_test" "$dir/written.hsc"
