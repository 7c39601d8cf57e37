#include "hosts/terminal/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

int ttyFd = -1;
termios saved{};
bool entered = false;

// What leaving writes, kept in a fixed buffer so that the crash handler can
// write it without allocating: CAN ends any sequence a frame left unfinished
// (a sixel or kitty image cut off), then the keyboard protocol is popped,
// synchronized output ended, attributes reset, wrap and the cursor back on,
// and the main screen back.
char leaveBytes[256];
size_t leaveLength = 0;
constexpr char kLeaveCommon[] = "\x18\x1b\\\x1b[?2026l\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";
constexpr char kEnter[] = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[0m\x1b[48;2;0;0;0m\x1b[2J";

int64_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1'000'000;
}

void OnCrash(int signal) {
  if (entered) {
    // Async-signal-safe only: write, tcsetattr.
    ssize_t ignored = write(ttyFd, leaveBytes, leaveLength);
    static_cast<void>(ignored);
    tcsetattr(ttyFd, TCSANOW, &saved);
  }
  std::signal(signal, SIG_DFL);
  raise(signal);
}

}  // namespace

bool TtyOpen() {
  ttyFd = open("/dev/tty", O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (ttyFd < 0) {
    std::fprintf(stderr, "novaris-term: no terminal to draw in (/dev/tty: %s)\n",
                 std::strerror(errno));
    return false;
  }
  if (tcgetattr(ttyFd, &saved) != 0) {
    std::fprintf(stderr, "novaris-term: /dev/tty is not a terminal: %s\n", std::strerror(errno));
    close(ttyFd);
    ttyFd = -1;
    return false;
  }
  return true;
}

int TtyFd() { return ttyFd; }

void TtySetLeaveExtra(const std::string& extra) {
  // CAN first, then the extra, then the rest.
  const size_t length = std::min(extra.size(), sizeof leaveBytes - sizeof kLeaveCommon);
  leaveBytes[0] = kLeaveCommon[0];
  std::memcpy(leaveBytes + 1, extra.data(), length);
  std::memcpy(leaveBytes + 1 + length, kLeaveCommon + 1, sizeof kLeaveCommon - 2);
  leaveLength = 1 + length + sizeof kLeaveCommon - 2;
}

void TtyEnter() {
  if (entered || ttyFd < 0) return;
  TtySetLeaveExtra("");
  // As the terminal is now: after a suspension the shell may have changed it.
  tcgetattr(ttyFd, &saved);

  termios raw = saved;
  raw.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // Output processing stays as it was: the picture positions the cursor
  // itself and never sends a line end.
  tcsetattr(ttyFd, TCSANOW, &raw);
  entered = true;
  TtyWriteAll(kEnter, sizeof kEnter - 1, 2000);
}

void TtyLeave() {
  if (!entered) return;
  TtyWriteAll(leaveBytes, leaveLength, 2000);
  // Now, not after the output drains: a terminal that takes nothing more
  // must not hold the program, and every byte above is written already.
  tcsetattr(ttyFd, TCSANOW, &saved);
  entered = false;
}

bool TtyEntered() { return entered; }

bool TtyWriteAll(const char* bytes, size_t count, int timeoutMs) {
  const int64_t until = NowMs() + timeoutMs;
  while (count > 0) {
    const ssize_t written = write(ttyFd, bytes, count);
    if (written > 0) {
      bytes += written;
      count -= static_cast<size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno != EAGAIN) return false;
    const int64_t left = until - NowMs();
    if (left <= 0) return false;
    pollfd out{ttyFd, POLLOUT, 0};
    const int ready = poll(&out, 1, static_cast<int>(std::min<int64_t>(left, 50)));
    if (ready > 0 && (out.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return false;
  }
  return true;
}

TtySize TtyQuerySize() {
  TtySize size;
  winsize ws{};
  if (ttyFd >= 0 && ioctl(ttyFd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    size.columns = ws.ws_col;
    size.rows = ws.ws_row;
    size.pixelWidth = ws.ws_xpixel;
    size.pixelHeight = ws.ws_ypixel;
  }
  return size;
}

void TtyInstallCrashRestore() {
  for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    struct sigaction action {};
    action.sa_handler = OnCrash;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(signal, &action, nullptr);
  }
}
