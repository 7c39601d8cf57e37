/*
 * Reads a monotonic time in nanoseconds, scaling the page's millisecond timer under Emscripten and
 * calling clock_gettime elsewhere.
 */
#include "hosts/shared/steady_clock.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

int64_t NowNs() { return static_cast<int64_t>(emscripten_get_now() * 1e6); }
#else
#include <time.h>

int64_t NowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}
#endif
