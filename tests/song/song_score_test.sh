#!/bin/bash
# Checks tools/make_song.py against the score:
#  1. building tools/song_score.txt gives exactly MODULE, so the committed
#     module is the one the score describes;
#  2. a table of broken scores (the real score with one line changed): each
#     must be refused with the line number of the changed line and a message
#     that says what is wrong.
#
# Usage: song_score_test.sh TOOLS_DIR MODULE
set -u

tools=${1:?usage: song_score_test.sh TOOLS_DIR MODULE}
module=${2:?usage: song_score_test.sh TOOLS_DIR MODULE}
score="$tools/song_score.txt"
make="/usr/bin/python3 $tools/make_song.py"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=tests/support/checks.sh
. "$(dirname "$0")/../support/checks.sh"

if ! $make "$score" "$work/song.hsc" >"$work/out.txt" 2>&1; then
  fail "the score does not build:"; cat "$work/out.txt"
elif ! cmp -s "$work/song.hsc" "$module"; then
  fail "$module is not what $score builds; run tools/make_song.py"
fi

# Each case, fields separated by '~': which line to change (the first or
# the last line matching an extended regex), the text to replace on that line
# (a regex when it starts with '^'), its replacement, and what the error
# message must contain.
cases=(
  "first~^00  \|~A-4~H-4~'H-4' is not a note"
  "first~^00  \|~A-4~A-8~'A-8' is not a note"
  "first~^00  \|~E-4 speed 2~E-4 sped 2~unknown effect 'sped'"
  "first~^00  \|~speed 2~speed 17~speed (ticks per row) must be 1..16"
  "first~^00  \|~^00  \|[^|]*\|~00  |~found 8 cells"
  "first~^05  \|~^05~06~row 6 where row 5 was expected"
  "first~@tom~@tom~@cowbell~no instrument is named 'cowbell'"
  "first~^  modulator mult=1 atten=22~atten=22~atten=70~atten must be 0..63"
  "first~^  carrier   mult=1 atten=6 ~vibrato~vibrato ksl=3~ksl=3 is read differently"
  "first~^  carrier   mult=1 atten=6 ~mult=1~mult=11~mult must be one of"
  "first~^order ~order 0 1 1 2 2 4~order 0 1 1 2 2 7~must be 0..4, not 7"
  "last~--- break~--- break~---      ~stops at row 23 without a break"
  "first~^instrument 9 ~instrument 9 ~instrument 8 ~instrument slot 8 is already"
)

for entry in "${cases[@]}"; do
  IFS='~' read -r which selector old new expect <<<"$entry"
  if [ "$which" = last ]; then
    line=$(grep -nE -- "$selector" "$score" | tail -n 1 | cut -d: -f1)
  else
    line=$(grep -nE -- "$selector" "$score" | head -n 1 | cut -d: -f1)
  fi
  if [ -z "$line" ]; then
    fail "case '$expect': no line of the score matches $selector"; continue
  fi
  /usr/bin/python3 - "$score" "$work/bad.txt" "$line" "$old" "$new" <<'EOF'
import re, sys
src, dst, line, old, new = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5]
lines = open(src, encoding="utf-8").read().split("\n")
if old.startswith("^"):
    changed = re.sub(old, new, lines[line - 1], count=1)
else:
    changed = lines[line - 1].replace(old, new, 1)
if changed == lines[line - 1]:
    sys.exit(f"'{old}' is not on line {line}")
lines[line - 1] = changed
open(dst, "w", encoding="utf-8").write("\n".join(lines))
EOF
  if [ $? -ne 0 ]; then fail "case '$expect': could not make the broken score"; continue; fi
  if $make "$work/bad.txt" "$work/bad.hsc" >"$work/out.txt" 2>"$work/err.txt"; then
    fail "case '$expect': a score with line $line changed was accepted"; continue
  fi
  message=$(cat "$work/err.txt")
  if [[ "$message" != "$work/bad.txt:$line: "* ]]; then
    fail "case '$expect': error names the wrong place (want line $line): $message"
  elif [[ "$message" != *"$expect"* ]]; then
    fail "case '$expect': unexpected message: $message"
  elif [ -e "$work/bad.hsc" ]; then
    fail "case '$expect': a module was written for a broken score"
  fi
  rm -f "$work/bad.hsc"
done

finish
