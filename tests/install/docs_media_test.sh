#!/bin/bash
# The docs' pictures are what tools/make_docs_media.sh makes from the
# capture tool now: a 960 x 720 screenshot and the song's spectrogram. When
# the picture or the song changes, run the script and commit docs/.
#
# Usage: docs_media_test.sh CAPTURE SOURCE_DIR
set -u
capture=${1:?usage: docs_media_test.sh CAPTURE SOURCE_DIR}
source=${2:?}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=tests/support/checks.sh
. "$(dirname "$0")/../support/checks.sh"

bash "$source/tools/make_docs_media.sh" "$capture" "$work" >/dev/null || { echo "FAIL: the script failed"; exit 1; }
size=$(identify -format '%wx%h' "$work/screenshot.png")
[ "$size" = 960x720 ] || fail "the screenshot is $size, not 960x720 (4:3)"
for picture in screenshot.png song-spectrogram.png; do
  cmp -s "$work/$picture" "$source/docs/$picture" ||
    fail "docs/$picture is not what tools/make_docs_media.sh makes now; run it"
done
finish
