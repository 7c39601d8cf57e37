#include "capture/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace {

std::atomic<bool> interrupted{false};
struct sigaction onSecond;  // what SIGINT did before: removes the temporary files and dies

// The line a second Ctrl+C prints: fixed storage, so that the handler
// touches nothing but these bytes and write(). A new line goes into the
// buffer not in use, then becomes the one in use.
struct Line {
  char text[512];
  size_t length;
};
Line secondLines[2] = {{"novaris-capture: stopped by a second Ctrl+C: nothing written\n", 0}};
std::atomic<int> secondLineInUse{0};

void OnSecondInterrupt(int signal) {
  const Line& line = secondLines[secondLineInUse.load()];
  const size_t length = line.length != 0 ? line.length : std::strlen(line.text);
  const ssize_t written = write(STDERR_FILENO, line.text, length);
  static_cast<void>(written);  // nothing more to be done about a failed report
  onSecond.sa_handler(signal);
}

void OnInterrupt(int) {
  interrupted.store(true);
  struct sigaction action {};
  action.sa_handler = OnSecondInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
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

void SayOnSecondInterrupt(const std::string& line) {
  const std::string text = "novaris-capture: " + line + "\n";
  const int next = 1 - secondLineInUse.load();
  if (text.size() > sizeof secondLines[next].text) return;
  std::memcpy(secondLines[next].text, text.data(), text.size());
  secondLines[next].length = text.size();
  secondLineInUse.store(next);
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
