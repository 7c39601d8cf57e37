#!/bin/bash
# setup.sh while another package manager holds its lock: with apt-get and
# dpkg-query replaced by stand-ins (one package missing; apt-get fails as
# apt does when the lock is taken, a given number of times), setup.sh says
# that it waits and goes on once the lock is free; a lock that stays taken
# ends it after its time limit with exit code 1; any other apt failure ends
# it at once.
#
# Usage: setup_lock_test.sh BUILD_DIR SOURCE_DIR VERSION
set -u
source "$(dirname "$0")/checks.sh"

mkdir -p "$work/bin"
cat >"$work/bin/dpkg-query" <<'STUB'
#!/bin/bash
# Every package is installed but cmake.
for arg; do last=$arg; done
[ "$last" = cmake ] && exit 1
echo "install ok installed"
STUB
cat >"$work/bin/apt-get" <<'STUB'
#!/bin/bash
echo "$*" >>"$STUB_DIR/calls"
count=$(($(cat "$STUB_DIR/count" 2>/dev/null || echo 0) + 1))
echo "$count" >"$STUB_DIR/count"
if [ "$count" -le "$STUB_LOCKED" ]; then
  echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt-get)" >&2
  exit 100
fi
if [ -n "${STUB_OTHER:-}" ]; then
  echo "E: Unable to locate package cmake" >&2
  exit 100
fi
exit 0
STUB
chmod +x "$work/bin/dpkg-query" "$work/bin/apt-get"

# times locked | time limit | exit code | what stderr says | other failure
cases=(
  "0|60|0||"
  "3|60|0|waiting for it|"
  "1000|3|1|still taken after 3 s|"
  "0|60|1|Unable to locate package|yes"
)
for c in "${cases[@]}"; do
  IFS='|' read -r locked limit want_code want_err other <<<"$c"
  rm -f "$work/count" "$work/calls"
  start=$SECONDS
  env PATH="$work/bin:$PATH" STUB_DIR="$work" STUB_LOCKED="$locked" STUB_OTHER="$other" \
    SETUP_LOCK_WAIT="$limit" timeout 60 bash "$source/setup.sh" >"$work/out" 2>"$work/err"
  code=$?
  took=$((SECONDS - start))
  what="locked $locked times, limit $limit s${other:+, another failure}"
  [ "$code" = "$want_code" ] || fail "$what: exit code $code, not $want_code: $(cat "$work/err")"
  if [ -n "$want_err" ]; then
    grep -q "$want_err" "$work/err" || fail "$what: stderr does not say '$want_err': $(cat "$work/err")"
  fi
  if [ "$want_code" = 0 ]; then
    grep -q 'install -y' "$work/calls" || fail "$what: setup.sh never installed"
  fi
  [ -n "$other" ] && [ "$took" -gt 2 ] && fail "$what: took $took s instead of failing at once"
  echo "$what: exit code $code after $took s; stderr: $(tr '\n' ' ' <"$work/err" | head -c 200)"
done
finish
