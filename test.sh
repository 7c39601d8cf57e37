#!/bin/bash
# Sets up, builds and runs every test: the web page and the default build,
# then the same tests under AddressSanitizer and UndefinedBehaviorSanitizer,
# then the music control's and the capture's work pool's tests under
# ThreadSanitizer. Each stage's time (and the processor time it used) is
# printed when it ends, and all of them again at the end.
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc)

stages=()
stage_name=
stage_start=
# The processor time of this script's finished children, in clock ticks.
cpu_ticks() { awk '{ print $16 + $17 }' /proc/$$/stat; }
ticks_per_second=$(getconf CLK_TCK)
# "3 min 12 s" from a number of seconds.
duration() { if [ "$1" -ge 60 ]; then echo "$(($1 / 60)) min $(($1 % 60)) s"; else echo "$1 s"; fi; }

# Runs one stage: stage NAME COMMAND...
stage() {
  stage_name=$1
  shift
  echo "== $stage_name"
  stage_start=$SECONDS
  local cpu_start
  cpu_start=$(cpu_ticks)
  "$@"
  local took=$((SECONDS - stage_start)) cpu=$((($(cpu_ticks) - cpu_start) / ticks_per_second))
  stages+=("$stage_name: $(duration "$took") (processor $(duration "$cpu"))")
  echo "== $stage_name: $(duration "$took")"
  stage_name=
}

# At the end, whether all passed or a stage failed: every stage's time.
summary() {
  local code=$? line
  [ -n "$stage_name" ] && stages+=("$stage_name: FAILED after $(duration $((SECONDS - stage_start)))")
  echo "== stage times ($jobs jobs):"
  for line in "${stages[@]}"; do echo "   $line"; done
  echo "   total: $(duration "$SECONDS")"
  exit "$code"
}
trap summary EXIT

build() {  # build DIR CMAKE-OPTIONS...
  local dir=$1
  shift
  cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j"$jobs" >/dev/null
}

stage "setup" ./setup.sh --test
# The web page the web tests load, and the browser driver they use.
stage "web build" ./web.sh --build
stage "web test tools" bash -c 'cd tests/web && npm ci --no-audit --no-fund >/dev/null'

stage "release build" build build/release -DCMAKE_BUILD_TYPE=Release
stage "sanitizer build" build build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNOVARIS_SANITIZE=ON \
  -DNOVARIS_BENCH=OFF
stage "thread sanitizer build" build build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNOVARIS_TSAN=ON \
  -DNOVARIS_BENCH=OFF

export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Full stacks on allocation, so that leaks in libraries SDL loads and unloads
# again (ALSA) still name libSDL2 and match the suppressions.
export ASAN_OPTIONS=fast_unwind_on_malloc=0
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
stage "release tests" ctest --test-dir build/release --output-on-failure -j"$jobs"
stage "address and undefined-behaviour sanitizer tests" \
  ctest --test-dir build/sanitize --output-on-failure -j"$jobs"
stage "thread sanitizer tests: music control and the capture's work pool" \
  ctest --test-dir build/tsan --output-on-failure -j"$jobs" -L "music|threads"
