#include "capture/interrupt.h"

#include <signal.h>

#include <atomic>

namespace {

std::atomic<bool> interrupted{false};
struct sigaction onSecond;  // what SIGINT did before: removes the temporary files and dies

void OnInterrupt(int) {
  interrupted.store(true);
  sigaction(SIGINT, &onSecond, nullptr);
}

}  // namespace

void StopRunOnInterrupt() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // The writers' system calls go on where they were.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &onSecond);
}

bool RunInterrupted() { return interrupted.load(); }

std::string InterruptedLine(uint32_t frame, const std::vector<std::string>& written) {
  std::string line = "stopped by Ctrl+C at the end of frame " + std::to_string(frame);
  if (written.empty()) return line + "; nothing to write";
  line += "; wrote ";
  for (size_t i = 0; i < written.size(); ++i) {
    if (i != 0) line += ", ";
    line += written[i];
  }
  return line;
}
