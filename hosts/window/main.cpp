// The window host: the emulated 320 x 200 display in an SDL2 window, the
// keyboard port fed from the window's key events, sound through an SDL audio
// device, and a steady frame clock at the VGA's 70.086 Hz. The intro's end
// in text mode stays on show in the window (farewell_screen.h).
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <vector>

#include "hosts/shared/real_time_loop.h"
#include "hosts/shared/sdl_audio.h"
#include "hosts/shared/standard_descriptors.h"
#include "hosts/shared/steady_clock.h"
#include "hosts/window/farewell_screen.h"
#include "hosts/window/options.h"
#include "hosts/window/system.h"
#include "hosts/window/terminal_handover.h"
#include "hosts/window/video_driver.h"
#include "hosts/window/window.h"
#include "platform/host.h"

namespace {

// A failure of the sound thread ends the run here, on the main thread.
void EndIfSoundFailed() {
  const char* failure = SdlAudioFailure();
  if (failure == nullptr) return;
  std::fprintf(stderr, "novaris: %s\n", failure);
  EndProgram(1);
}

RealTimeLoop loop{{
                      .nowNs = NowNs,
                      .present = [](uint32_t) { WindowShowDisplay(); },
                      .waitUntil =
                          [](int64_t deadlineNs) {
                            const int64_t held = WindowWaitUntil(deadlineNs);
                            EndIfSoundFailed();
                            return held;
                          },
                  },
                  &windowKeys};

}  // namespace

void SetVideoMode(uint8_t mode) {
  MachineSetMode(mode);
  if (mode == kGraphicsMode) {
    WindowOpen();
    // For the start-up benchmark: when the window is up.
    if (loop.Stamps() != nullptr)
      std::fprintf(loop.Stamps(), "novaris-stamp window %lld\n", static_cast<long long>(NowNs()));
  } else {
    FarewellScreenStart();
  }
}

// The display goes on showing what stands in its memory: after Esc, the
// picture of the frame in which Esc was read, under the fading music.
void BiosWait(uint32_t microseconds) { loop.Wait(microseconds); }

void FrameDone() { loop.FrameDone(); }

namespace {

// The whole run: the options, the outside world, the intro, the text screen.
int RunInWindow(int argc, char** argv) {
  const HostOptions options = ParseHostOptions(argc, argv);
  switch (options.action) {
    case HostOptions::Action::kHelp:
      std::fputs(kHostUsage, stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    case HostOptions::Action::kVersion:
      std::puts("novaris " NOVARIS_VERSION);
      return std::fflush(stdout) == 0 ? 0 : 1;
    case HostOptions::Action::kBad:
      std::fprintf(stderr, "novaris: %s\n", options.error.c_str());
      return 2;
    case HostOptions::Action::kRun:
      break;
  }
  // The intro sees the program's name and the arguments after the options.
  std::vector<char*> introArgs{argv[0]};
  introArgs.insert(introArgs.end(), argv + options.introFirst, argv + argc);
  introArgs.push_back(nullptr);
  WindowSetFirstShape(options.width, options.height, options.fullscreen);
  // Without a display, in a terminal, the intro runs there instead, with
  // the same arguments.
  std::vector<char*> terminalArgs{argv[0], const_cast<char*>("--")};
  terminalArgs.insert(terminalArgs.end(), argv + options.introFirst, argv + argc);
  terminalArgs.push_back(nullptr);
  HandOverToTerminalIfNoDisplay(terminalArgs.data());
  SystemPrepareProcess();
  WindowCatchStopSignals();
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (TimingStampsAsked()) loop.StampTo(stderr);
  try {
    // What the platform needs is had before the intro starts, so that only
    // the intro's own allocation can fail inside it.
    MusicReset();
    if (!StartVisibleVideo()) return 1;
    SdlAudioOpen();
  } catch (const std::bad_alloc&) {
    std::fputs("novaris: out of memory before the intro could start\n", stderr);
    SDL_Quit();
    return 1;
  }
  FarewellScreenAttach();
  const int code = RunMachine(static_cast<int>(introArgs.size()) - 1, introArgs.data(), [] {
    if (WindowStopSignalled()) windowKeys.LatchEsc();
  });
  // The intro has ended and its sound with it; only the text screen stays.
  SdlAudioClose();
  FarewellScreenWait();
  WindowClose();
  SDL_Quit();
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything opens a file or the X connection.
  if (!OpenStandardDescriptors()) return 1;
  // Whatever the program's own code throws ends here, in one line.
  try {
    return RunInWindow(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("novaris: out of memory\n", stderr);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "novaris: %s\n", error.what());
  } catch (...) {
    std::fputs("novaris: an unexpected failure\n", stderr);
  }
  SDL_Quit();
  return 1;
}
