#!/bin/bash
# The capture tool as its users run it: options, records, PNGs, exit codes.
set -u
capture=$1
farewell=$2
version=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# shellcheck source=tests/support/checks.sh
. "$(dirname "$0")/../support/checks.sh"
# shellcheck source=tests/support/farewell.sh
. "$(dirname "$0")/../support/farewell.sh"

# Esc at frame 5: five records, the farewell bytes, exit 0.
"$capture" --dump "$dir/a.bin" --esc-at 5 >"$dir/out" 2>"$dir/err"
code=$?
[ "$code" = 0 ] || fail "esc run exit $code"
[ "$(stat -c %s "$dir/a.bin")" = $((5 * 64768)) ] || fail "esc run record count"
expected_farewell "$farewell" >"$dir/expected"
cmp -s "$dir/out" "$dir/expected" || fail "farewell bytes differ"
[ "$(stat -c %s "$dir/out")" = 145 ] || fail "farewell is not 145 bytes"
[ -s "$dir/err" ] && fail "stderr not empty when it is no terminal: $(cat "$dir/err")"

# The same options give the same bytes.
"$capture" --dump "$dir/b.bin" --esc-at 5 >/dev/null
cmp -s "$dir/a.bin" "$dir/b.bin" || fail "two runs differ"

# --frames ends like the main loop's other end: no farewell, exit 0.
"$capture" --frames 3 --dump "$dir/c.bin" >"$dir/out"
code=$?
[ "$code" = 0 ] || fail "--frames exit $code"
[ -s "$dir/out" ] && fail "--frames wrote to stdout"
cmp -s -n $((3 * 64768)) "$dir/a.bin" "$dir/c.bin" || fail "--frames records differ from the esc run's"

# PNGs: every K-th frame, indexed, with the 5:6 pixel shape.
mkdir "$dir/png"
"$capture" --frames 6 --png "$dir/png" --every 3 >/dev/null
[ "$(ls "$dir/png" | tr '\n' ' ')" = "frame-000003.png frame-000006.png " ] || fail "png names: $(ls "$dir/png")"
python3 - "$dir/png/frame-000003.png" <<'PY' || fail "png header"
import struct, sys
data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n'
w, h, depth, ctype = struct.unpack('>IIBB', data[16:26])
assert (w, h, depth, ctype) == (320, 200, 8, 3), (w, h, depth, ctype)
i = data.index(b'pHYs')
assert struct.unpack('>IIB', data[i + 4:i + 13]) == (6, 5, 0)
assert b'PLTE' in data
PY

# The intro's own arguments pass through after --.
"$capture" --frames 1 -- /x /# >"$dir/out"
[ "$?" = 0 ] || fail "args run"

# --version: the project's version on standard output, exit 0.
out=$("$capture" --version 2>"$dir/err")
code=$?
[ "$code" = 0 ] || fail "--version exit $code"
[ "$out" = "novaris-capture $version" ] || fail "--version printed '$out', want 'novaris-capture $version'"
[ -s "$dir/err" ] && fail "--version wrote to stderr: $(cat "$dir/err")"
"$capture" --help | grep -q -- '--version' || fail "--help does not list --version"

# Bad options: a message and exit 2.
for bad in "--frames" "--frames x" "--key 5" "--key 5:300" "--every 0" "--bogus 1" "--port-init 256"; do
  # shellcheck disable=SC2086
  "$capture" $bad >/dev/null 2>"$dir/err"
  code=$?
  [ "$code" = 2 ] || fail "'$bad' exit $code"
  [ -s "$dir/err" ] || fail "'$bad' gave no message"
done

finish
