#include <SDL.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "hosts/window/system.h"

namespace {

void (*stopHandler)() = nullptr;

void OnStopSignal(int) { stopHandler(); }

}  // namespace

void SystemPrepareProcess() {
  std::signal(SIGPIPE, SIG_IGN);
  setenv("XCOMPOSEFILE", "/dev/null", 1);
}

void SystemCatchStopRequests(void (*onStop)()) {
  stopHandler = onStop;
  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);
  // A hang-up (the terminal it was started from closed, an ssh link gone)
  // is a request to end as well, as in the terminal host.
  std::signal(SIGHUP, OnStopSignal);
}

void SystemEndStandardOutput() {
  std::fflush(stdout);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) return;
  dup2(null, STDOUT_FILENO);
  close(null);
}

void SystemPreciseSleeps() {
#if defined(__linux__)
  // A sleep ends up to 50 us after its deadline by default: 1 ns of slack.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
}

void SystemSleepUntil(int64_t wakeNs, int64_t) {
  const timespec until{static_cast<time_t>(wakeNs / 1'000'000'000),
                       static_cast<long>(wakeNs % 1'000'000'000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

std::string SystemPicturesFolder() {
  std::string output;
  if (std::FILE* pipe = popen("xdg-user-dir PICTURES 2>/dev/null", "r")) {
    char buffer[512];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    pclose(pipe);
  }
  return output;
}

std::tm SystemLocalTime(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  return local;
}

bool SystemWindowGone(SDL_Window*) { return false; }

bool SystemMayHaveGpu() {
  for (const char* node : {"/dev/dri", "/dev/nvidiactl"}) {
    if (access(node, F_OK) == 0) return true;
  }
  return false;
}
