#include "hosts/shared/driven.h"

#include <ucontext.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "hosts/shared/key_port.h"
#include "platform/host.h"

// AddressSanitizer has to be told when the stack changes under it.
#if defined(__SANITIZE_ADDRESS__)
#define NOVARIS_ASAN_FIBERS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NOVARIS_ASAN_FIBERS 1
#endif
#endif
#ifdef NOVARIS_ASAN_FIBERS
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

// The intro's stack: the intro itself needs little, the song's player and
// the C++ runtime's unwinding a little more.
constexpr size_t kStackBytes = size_t{1} << 20;

// A frame of the display, in nanoseconds, as the virtual host counts it.
uint64_t FramesToNanos(uint64_t frames) {
  return frames * 1000000000000ull / kVgaFramesPerKilosecond;
}

struct Driven {
  DrivenRun run;
  int argc = 0;
  char** argv = nullptr;
  ucontext_t host = {};
  ucontext_t intro = {};
  void* stack = nullptr;
  bool started = false;  // a run has been started in this load
  bool running = false;  // started and not ended
  bool stopping = false;
  int exitCode = 0;
  KeyPort keys;
  uint64_t framesDone = 0;   // FrameDone calls
  uint64_t waitedNanos = 0;  // time spent in waits
  uint64_t waitSteps = 0;    // steps the waits have taken
  uint64_t soundFrames = 0;  // the card's clock since the run began
  uint64_t steps = 0;
  std::vector<int16_t> sound;
#ifdef NOVARIS_ASAN_FIBERS
  void* fakeStack = nullptr;
  const void* hostStackBottom = nullptr;
  size_t hostStackSize = 0;
#endif
};

Driven d;

uint64_t NowNanos() { return FramesToNanos(d.framesDone) + d.waitedNanos; }

// Brings the card's clock up to the run's time `nanos`, keeping its sound
// when the host wants it.
void AdvanceTo(uint64_t nanos) {
  const uint64_t due = nanos * kMusicSampleRate / 1000000000ull;
  while (d.soundFrames < due) {
    const auto frames = static_cast<size_t>(std::min<uint64_t>(due - d.soundFrames, 4096));
    if (d.run.sound && d.run.card) {
      const size_t at = d.sound.size();
      d.sound.resize(at + frames * kMusicChannels);
      MusicRender(d.sound.data() + at, frames);
    } else {
      MusicAdvance(frames);
    }
    d.soundFrames += frames;
  }
}

void SwitchToHost() {
#ifdef NOVARIS_ASAN_FIBERS
  __sanitizer_start_switch_fiber(&d.fakeStack, d.hostStackBottom, d.hostStackSize);
#endif
  swapcontext(&d.intro, &d.host);
#ifdef NOVARIS_ASAN_FIBERS
  __sanitizer_finish_switch_fiber(d.fakeStack, &d.hostStackBottom, &d.hostStackSize);
#endif
}

void SwitchToIntro() {
#ifdef NOVARIS_ASAN_FIBERS
  void* fake = nullptr;
  __sanitizer_start_switch_fiber(&fake, d.stack, kStackBytes);
#endif
  swapcontext(&d.host, &d.intro);
#ifdef NOVARIS_ASAN_FIBERS
  __sanitizer_finish_switch_fiber(fake, nullptr, nullptr);
#endif
}

// One step ends: the host shows the display. Back here, the run goes on or,
// when the host stops it, ends from this point.
void Step() {
  SwitchToHost();
  if (d.stopping) EndProgram(0);
}

void IntroEntry() {
#ifdef NOVARIS_ASAN_FIBERS
  __sanitizer_finish_switch_fiber(nullptr, &d.hostStackBottom, &d.hostStackSize);
#endif
  d.exitCode = RunMachine(d.argc, d.argv, [] { FmCardSetPresent(d.run.card); });
  d.running = false;
#ifdef NOVARIS_ASAN_FIBERS
  __sanitizer_start_switch_fiber(nullptr, d.hostStackBottom, d.hostStackSize);
#endif
  // uc_link goes back to the host's context.
}

// The run has ended: its stack is no longer in use.
void ReleaseStack() {
  std::free(d.stack);
  d.stack = nullptr;
}

}  // namespace

void SetVideoMode(uint8_t mode) { MachineSetMode(mode); }

void BiosWait(uint32_t microseconds) {
  const uint64_t start = FramesToNanos(d.framesDone);
  d.waitedNanos += uint64_t{microseconds} * 1000u;
  // Each whole frame the waits have passed is a step of its own, with the
  // sound up to its end.
  while (FramesToNanos(d.waitSteps + 1) <= d.waitedNanos) {
    ++d.waitSteps;
    AdvanceTo(start + FramesToNanos(d.waitSteps));
    Step();
  }
  AdvanceTo(NowNanos());
  d.keys.Deliver();
}

void FrameDone() {
  ++d.framesDone;
  AdvanceTo(NowNanos());
  Step();
  d.keys.Deliver();
}

bool DrivenStart(const DrivenRun& run, int argc, char** argv) {
  if (d.started) return false;
  d.stack = std::malloc(kStackBytes);
  if (d.stack == nullptr) return false;
  d.run = run;
  d.argc = argc;
  d.argv = argv;
  d.stopping = false;
  d.exitCode = 0;
  d.keys = KeyPort();
  d.framesDone = 0;
  d.waitedNanos = 0;
  d.waitSteps = 0;
  d.soundFrames = 0;
  d.steps = 0;
  d.sound.clear();
  getcontext(&d.intro);
  d.intro.uc_stack.ss_sp = d.stack;
  d.intro.uc_stack.ss_size = kStackBytes;
  d.intro.uc_link = &d.host;
  makecontext(&d.intro, IntroEntry, 0);
  d.started = true;
  d.running = true;
  return true;
}

DrivenStatus DrivenRunFrame() {
  d.sound.clear();
  if (!d.running) return DrivenStatus::kEnded;
  SwitchToIntro();
  if (!d.running) {
    ReleaseStack();
    return DrivenStatus::kEnded;
  }
  ++d.steps;
  return DrivenStatus::kFrame;
}

const int16_t* DrivenSound(size_t* frames) {
  *frames = d.sound.size() / kMusicChannels;
  return d.sound.data();
}

void DrivenPushKey(uint8_t scanCode) { d.keys.Push(scanCode); }
void DrivenLatchEsc() { d.keys.LatchEsc(); }

void DrivenStop() {
  if (d.running) {
    d.stopping = true;
    SwitchToIntro();
    ReleaseStack();
  }
  d.sound.clear();
}

bool DrivenRunning() { return d.running; }
int DrivenExitCode() { return d.exitCode; }
uint64_t DrivenFramesShown() { return d.steps; }
