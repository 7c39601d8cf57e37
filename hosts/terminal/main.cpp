// The terminal host: the emulated 320 x 200 display drawn with libchafa in
// the controlling terminal (kitty graphics, sixels or character symbols),
// keys read from it, sound through an SDL audio device as in the window,
// and the same steady frame clock at the VGA's 70.086 Hz.
#include <SDL.h>
#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bitset>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "hosts/shared/key_port.h"
#include "hosts/shared/real_time_loop.h"
#include "hosts/shared/sdl_audio.h"
#include "hosts/shared/standard_descriptors.h"
#include "hosts/shared/steady_clock.h"
#include "hosts/terminal/capabilities.h"
#include "hosts/terminal/key_decoder.h"
#include "hosts/terminal/options.h"
#include "hosts/terminal/picture_writer.h"
#include "hosts/terminal/tty.h"
#include "platform/host.h"

namespace {

KeyPort keys;
KeyDecoder decoder;
TermOptions options;
Capabilities capabilities;
OutputMode outputMode = OutputMode::kSymbols;
bool stamping = false;

// How long the program sleeps at most before it reads the terminal again,
// and how early it wakes before a deadline to finish the wait awake (as the
// window host does, for the same reasons).
constexpr int64_t kInputSliceNs = 10'000'000;
constexpr int64_t kWakeEarlyNs = 300'000;

std::atomic<bool> stopSignalled{false};
std::atomic<bool> sizeChanged{false};
std::atomic<bool> suspendAsked{false};
bool terminalGone = false;
bool detected = false;

void OnStopSignal(int) {
  stopSignalled.store(true);
  TtyNoteStopSignal();
}
void OnSizeSignal(int) { sizeChanged.store(true); }
void OnSuspendSignal(int) { suspendAsked.store(true); }

void CatchSignals() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnStopSignal;  // no SA_RESTART: a signal ends the wait
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
  action.sa_handler = OnSizeSignal;
  sigaction(SIGWINCH, &action, nullptr);
  action.sa_handler = OnSuspendSignal;
  sigaction(SIGTSTP, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
}

void Suspend();

// Reads what the terminal sent, turns it into keys, and notes the stop
// signals, a resize and a terminal that is gone.
// The Pause key (where the terminal reports it: the kitty keyboard
// protocol) holds the intro, its picture and its sound, until the next key,
// which the intro does not see.
bool paused = false;
std::bitset<128> heldByPause;

void SetPaused(bool on) {
  paused = on;
  SdlAudioHold(on);
}

void PumpInput() {
  std::vector<uint8_t> codes;
  const int64_t now = NowNs();
  if (!terminalGone && TtyEntered()) {
    uint8_t bytes[512];
    for (;;) {
      const ssize_t got = read(TtyFd(), bytes, sizeof bytes);
      if (got > 0) {
        decoder.Feed(bytes, static_cast<size_t>(got), now, codes);
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      if (got == 0 || errno != EAGAIN) terminalGone = true;  // hung up
      break;
    }
  }
  decoder.Advance(now, codes);
  if (decoder.TakePauseKey() && !paused && TtyEntered()) SetPaused(true);
  for (uint8_t code : codes) {
    // In a pause every press is the pause's, and the first one ends it;
    // the releases of the presses it took are its too.
    const bool press = (code & 0x80) == 0;
    if (paused && press) {
      heldByPause.set(code);
      SetPaused(false);
      continue;
    }
    if (!press && heldByPause.test(code & 0x7F)) {
      heldByPause.reset(code & 0x7F);
      continue;
    }
    keys.Push(code);
    if (stamping)
      std::fprintf(stderr, "novaris-stamp key %u %lld\n", code, static_cast<long long>(now));
  }
  if (stopSignalled.load() || decoder.Stopped() || terminalGone || PictureWriterFailed()) {
    keys.LatchEsc();
  }
  if (sizeChanged.exchange(false)) PictureWriterResize();
  if (suspendAsked.exchange(false) && TtyEntered()) Suspend();
}

// The run held in a pause, the terminal's input read meanwhile, until a
// key ends it or a stop comes; how long it was held.
int64_t HoldWhilePaused() {
  const int64_t from = NowNs();
  while (paused) {
    if (stopSignalled.load() || decoder.Stopped() || terminalGone) {
      SetPaused(false);
      break;
    }
    pollfd in{TtyFd(), POLLIN, 0};
    const timespec slice{0, static_cast<long>(kInputSliceNs)};
    ppoll(&in, TtyEntered() && !terminalGone ? 1 : 0, &slice, nullptr);
    PumpInput();
  }
  return NowNs() - from;
}

// Returns how long a pause held the run meanwhile.
int64_t WaitUntil(int64_t deadlineNs) {
  static const bool precise = prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
  static_cast<void>(precise);
  for (;;) {
    PumpInput();
    if (paused) return HoldWhilePaused();
    const int64_t now = NowNs();
    if (now >= deadlineNs) return 0;
    if (deadlineNs - now <= kWakeEarlyNs) break;
    const int64_t wake = std::min(
        {deadlineNs - kWakeEarlyNs, now + kInputSliceNs, std::max(now, decoder.NextDeadlineNs())});
    const int64_t sleep = std::max<int64_t>(0, wake - now);
    const timespec timeout{static_cast<time_t>(sleep / 1'000'000'000),
                           static_cast<long>(sleep % 1'000'000'000)};
    pollfd in{TtyFd(), POLLIN, 0};
    const bool reading = TtyEntered() && !terminalGone;
    ppoll(&in, reading ? 1 : 0, &timeout, nullptr);
  }
  while (NowNs() < deadlineNs) {
  }
  return 0;
}

// Offered every frame, late or not: the writer takes the newest whenever
// the terminal has taken the one before.
RealTimeLoop loop{{
                      .nowNs = NowNs,
                      .present = PictureWriterOffer,
                      .waitUntil = WaitUntil,
                      .presentsLateFrames = true,
                  },
                  &keys};

// Asks the terminal what it supports, in raw mode: the answers must not be
// echoed, nor wait for a line end. Keys typed meanwhile are kept.
void DetectCapabilities() {
  ReadEnvironment(capabilities, std::getenv("TERM"), std::getenv("COLORTERM"));
  const std::string_view query = CapabilityQuery();
  if (!TtyWriteAll(query.data(), query.size(), kQueryTimeoutMs)) return;
  std::string replies;
  std::string rest;
  const int64_t until = NowNs() + int64_t{kQueryTimeoutMs} * 1'000'000;
  for (;;) {
    char bytes[256];
    const ssize_t got = read(TtyFd(), bytes, sizeof bytes);
    if (got > 0) {
      replies.append(bytes, static_cast<size_t>(got));
      Capabilities parsed = capabilities;
      rest.clear();
      if (ParseReplies(replies, parsed, rest)) {
        capabilities = parsed;
        break;
      }
      continue;
    }
    const int64_t left = until - NowNs();
    if (left <= 0 || (got < 0 && errno != EAGAIN && errno != EINTR) || got == 0) {
      Capabilities parsed = capabilities;
      rest.clear();
      ParseReplies(replies, parsed, rest);
      capabilities = parsed;
      break;
    }
    pollfd in{TtyFd(), POLLIN, 0};
    poll(&in, 1, static_cast<int>(left / 1'000'000) + 1);
  }
  std::vector<uint8_t> codes;
  decoder.Feed(reinterpret_cast<const uint8_t*>(rest.data()), rest.size(), NowNs(), codes);
  for (uint8_t code : codes) {
    keys.Push(code);
    if (stamping)
      std::fprintf(stderr, "novaris-stamp key %u %lld\n", code, static_cast<long long>(NowNs()));
  }
}

void EnterTerminal() {
  TtyEnter();
  if (!detected) {
    detected = true;
    DetectCapabilities();
    const bool multiplexer = std::getenv("TMUX") != nullptr || std::getenv("STY") != nullptr;
    outputMode = options.modeGiven ? options.mode : ChooseMode(capabilities, multiplexer);
  }
  if (capabilities.kittyKeyboard) {
    // Every key as an escape code, with presses, repeats and releases.
    constexpr char kPush[] = "\x1b[>11u";
    TtyWriteAll(kPush, sizeof kPush - 1, 500);
    TtySetLeaveExtra("\x1b[<u");
    decoder.SetKittyProtocol(true);
  }
  if (stamping) {
    std::fprintf(stderr, "novaris-stamp mode %s sync %d kitty-keys %d truecolor %d\n",
                 ModeName(outputMode), capabilities.synchronized ? 1 : 0,
                 capabilities.kittyKeyboard ? 1 : 0, capabilities.truecolor ? 1 : 0);
  }
  PictureWriterStart(outputMode, capabilities, stamping);
}

// A frame still being written when the picture ends gets this long.
constexpr int kLastFrameGraceMs = 1000;

void LeaveTerminal() {
  PictureWriterStop(kLastFrameGraceMs);
  decoder.SetKittyProtocol(false);
  TtyLeave();
}

// SIGTSTP (the terminal's suspend key reaches the intro as Ctrl+Z, but a
// shell or a user may send it): the terminal is given back as it was while
// the program is stopped, and taken again when it goes on. The frame clock
// starts afresh after the pause.
void Suspend() {
  LeaveTerminal();
  std::signal(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);  // stops here until SIGCONT
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnSuspendSignal;
  sigaction(SIGTSTP, &action, nullptr);
  EnterTerminal();
  PictureWriterResize();
  PictureWriterOffer(loop.FramesDone());
}

}  // namespace

void SetVideoMode(uint8_t mode) {
  MachineSetMode(mode);
  if (mode == kGraphicsMode) {
    if (!TtyEntered()) EnterTerminal();
    PictureWriterOffer(loop.FramesDone());
  } else {
    LeaveTerminal();
  }
}

// The terminal goes on showing what stands in display memory.
void BiosWait(uint32_t microseconds) { loop.Wait(microseconds); }

void FrameDone() { loop.FrameDone(); }

int main(int argc, char** argv) {
  if (!OpenStandardDescriptors()) return 1;
  options = ParseTermOptions(argc, argv);
  stamping = TimingStampsAsked();
  if (stamping) loop.StampTo(stderr);
  if (!TtyOpen()) return 1;
  TtyInstallCrashRestore();
  CatchSignals();
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  try {
    MusicReset();
    // The audio thread takes no signals: they go to this thread's waits.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    SdlAudioOpen();
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  } catch (const std::bad_alloc&) {
    std::fputs("novaris-term: out of memory before the intro could start\n", stderr);
    SDL_Quit();
    return 1;
  }
  const int code =
      RunMachine(static_cast<int>(options.introArgs.size()) - 1, options.introArgs.data(), [] {
        if (stopSignalled.load()) keys.LatchEsc();
      });
  SdlAudioClose();
  LeaveTerminal();
  SDL_Quit();
  return code;
}
