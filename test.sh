#!/bin/bash
# Sets up, builds and runs every test: the web page and the default build,
# then the same tests under AddressSanitizer and UndefinedBehaviorSanitizer,
# then the music control's and the capture's work pool's tests under
# ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh --test
jobs=$(nproc)
# The web page the web tests load, and the browser driver they use.
./web.sh --build
(cd tests/web && npm ci --no-audit --no-fund >/dev/null)

build() {  # build DIR CMAKE-OPTIONS...
  local dir=$1
  shift
  echo "== building $dir"
  cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j"$jobs" >/dev/null
}

build build/release -DCMAKE_BUILD_TYPE=Release
build build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNOVARIS_SANITIZE=ON -DNOVARIS_BENCH=OFF
build build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNOVARIS_TSAN=ON -DNOVARIS_BENCH=OFF

export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Full stacks on allocation, so that leaks in libraries SDL loads and unloads
# again (ALSA) still name libSDL2 and match the suppressions.
export ASAN_OPTIONS=fast_unwind_on_malloc=0
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
echo "== release build"
ctest --test-dir build/release --output-on-failure -j"$jobs"
echo "== address and undefined-behaviour sanitizers"
ctest --test-dir build/sanitize --output-on-failure -j"$jobs"
echo "== thread sanitizer: music control and the capture's work pool"
ctest --test-dir build/tsan --output-on-failure -j"$jobs" -L "music|threads"
