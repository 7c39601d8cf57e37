#include "hosts/terminal/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "hosts/shared/steady_clock.h"
#include "hosts/terminal/control_state.h"

namespace {

int ttyFd = -1;
termios saved{};
std::atomic<bool> entered{false};

// Standard output is this same terminal: its bytes wait for it too.
bool stdoutIsTty = false;
int nullFd = -1;
std::atomic<bool> stopAsked{false};

// What leaving writes after closing what the last frame left open, kept in
// a fixed buffer so that the crash handler can write it without
// allocating: the keyboard protocol popped (the extra), attributes reset,
// wrap and the cursor back on, and the main screen back.
char leaveBytes[256];
size_t leaveLength = 0;
constexpr char kLeaveCommon[] = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";
constexpr char kEnter[] = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[0m\x1b[48;2;0;0;0m\x1b[2J";

// Every byte the terminal took, followed; `writing` while a write is in
// the kernel, `halted` once a crash handler owns the terminal.
ControlState control;
std::atomic<bool> writing{false};
std::atomic<bool> halted{false};

// Since when the terminal has taken nothing of what was offered (0: it
// took the last write). After a stop signal, a terminal that takes nothing
// this long is not waited for. (A slow one, a serial line or a pty read a
// little at a time, can take nothing for a good part of a second and then
// a few kilobytes: without a stop signal it is waited for as long as ever.)
std::atomic<int64_t> blockedSinceNs{0};
constexpr int64_t kStallNs = 500'000'000;
// What the crash handler gives the terminal, and a write in flight.
constexpr int64_t kCrashWriteNs = 1'000'000'000;
constexpr int kInFlightWaitMs = 200;

// The closing of what is open, then the leave bytes.
size_t LeaveSequence(char* out) {
  const size_t closing = ControlClosing(control, out);
  std::memcpy(out + closing, leaveBytes, leaveLength);
  return closing + leaveLength;
}

// Standard output goes to /dev/null from now on, so that nothing waits on
// a terminal that takes nothing. Async-signal-safe.
void DropStdout() {
  if (stdoutIsTty && nullFd >= 0) dup2(nullFd, STDOUT_FILENO);
}

void OnCrash(int signal) {
  halted.store(true);
  // The writer thread's write in flight ends first; it writes no more.
  for (int i = 0; i < kInFlightWaitMs && writing.load(); ++i) {
    const timespec millisecond{0, 1'000'000};
    nanosleep(&millisecond, nullptr);
  }
  if (entered.load()) {
    // Async-signal-safe only: write, poll, clock_gettime, tcsetattr. The
    // terminal may be busy with the frames before: it gets a second.
    char bytes[kControlClosingMax + sizeof leaveBytes];
    const size_t length = LeaveSequence(bytes);
    const int64_t until = NowNs() + kCrashWriteNs;
    size_t done = 0;
    while (done < length && NowNs() < until) {
      const ssize_t written = write(ttyFd, bytes + done, length - done);
      if (written > 0) {
        done += static_cast<size_t>(written);
        continue;
      }
      if (written < 0 && errno != EAGAIN && errno != EINTR) break;
      pollfd out{ttyFd, POLLOUT, 0};
      poll(&out, 1, 20);
    }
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
  // The controlling terminal is the one whose session is this program's.
  stdoutIsTty = isatty(STDOUT_FILENO) == 1 && tcgetsid(STDOUT_FILENO) == getsid(0);
  if (stdoutIsTty) nullFd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  return true;
}

int TtyFd() { return ttyFd; }

void TtySetLeaveExtra(const std::string& extra) {
  const size_t length = std::min(extra.size(), sizeof leaveBytes - sizeof kLeaveCommon);
  std::memcpy(leaveBytes, extra.data(), length);
  std::memcpy(leaveBytes + length, kLeaveCommon, sizeof kLeaveCommon - 1);
  leaveLength = length + sizeof kLeaveCommon - 1;
}

void TtyEnter() {
  if (entered.load() || ttyFd < 0) return;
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
  entered.store(true);
  TtyWriteAll(kEnter, sizeof kEnter - 1, 2000);
}

void TtyLeave() {
  if (!entered.load()) return;
  char bytes[kControlClosingMax + sizeof leaveBytes];
  const size_t length = LeaveSequence(bytes);
  // After a stop signal, a stalled terminal gets what it takes at once.
  TtyWriteAll(bytes, length, 2000);
  // Now, not after the output drains: a terminal that takes nothing more
  // must not hold the program, and every byte above is written already.
  tcsetattr(ttyFd, TCSANOW, &saved);
  entered.store(false);
  if (TtyStalled()) DropStdout();
}

bool TtyEntered() { return entered.load(); }

ssize_t TtyWrite(const char* bytes, size_t count) {
  writing.store(true);
  if (halted.load()) {
    writing.store(false);
    errno = EIO;
    return -1;
  }
  const ssize_t written = write(ttyFd, bytes, count);
  const int error = errno;
  if (written > 0) {
    ControlTrack(control, bytes, static_cast<size_t>(written));
    blockedSinceNs.store(0);
  } else if (written < 0 && error == EAGAIN) {
    int64_t none = 0;
    blockedSinceNs.compare_exchange_strong(none, NowNs());
  }
  writing.store(false);
  errno = error;
  return written;
}

bool TtyStalled() {
  if (!stopAsked.load()) return false;
  const int64_t since = blockedSinceNs.load();
  return since != 0 && NowNs() - since >= kStallNs;
}

bool TtyWriteAll(const char* bytes, size_t count, int timeoutMs) {
  const int64_t until = NowNs() + int64_t{timeoutMs} * 1'000'000;
  while (count > 0) {
    const ssize_t written = TtyWrite(bytes, count);
    if (written > 0) {
      bytes += written;
      count -= static_cast<size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno != EAGAIN) return false;
    const int64_t now = NowNs();
    if (now >= until || TtyStalled()) return false;
    pollfd out{ttyFd, POLLOUT, 0};
    const int ready =
        poll(&out, 1, static_cast<int>(std::min<int64_t>((until - now) / 1'000'000 + 1, 20)));
    if (ready > 0 && (out.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return false;
  }
  return true;
}

void TtyNoteStopSignal() {
  stopAsked.store(true);
  // The terminal was left and the intro's last lines wait for it to take
  // them: they go nowhere instead.
  if (!entered.load() && stdoutIsTty) {
    pollfd out{STDOUT_FILENO, POLLOUT, 0};
    if (poll(&out, 1, 0) == 0) DropStdout();
  }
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
  // Every signal whose default ends the program, but for those the host
  // takes as a stop (SIGINT, SIGTERM, SIGHUP) and SIGPIPE, which it
  // ignores: faults, a quit, the processor and file size limits, timers,
  // the user and real-time signals.
  const int fatal[] = {SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,
                       SIGUSR1, SIGSEGV,   SIGUSR2, SIGALRM, SIGSTKFLT, SIGXCPU,
                       SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,    SIGSYS};
  struct sigaction action {};
  action.sa_handler = OnCrash;
  sigfillset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  for (int signal : fatal) sigaction(signal, &action, nullptr);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) sigaction(signal, &action, nullptr);
}
