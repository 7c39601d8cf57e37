// The window host: the emulated 320 x 200 display in an SDL2 window, the
// keyboard port fed from the window's key events, sound through an SDL audio
// device, and a steady frame clock at the VGA's 70.086 Hz.
#include <SDL.h>

#include <csignal>
#include <cstdint>

#include "hosts/shared/frame_clock.h"
#include "hosts/window/audio.h"
#include "hosts/window/video_driver.h"
#include "hosts/window/window.h"
#include "machine/machine.h"
#include "machine/run.h"
#include "platform/host.h"

namespace {

FrameClock frameClock;

}  // namespace

void SetVideoMode(uint8_t mode) {
  MachineSetMode(mode);
  if (mode == kGraphicsMode) {
    WindowOpen();
  } else {
    WindowClose();
  }
}

void BiosWait(uint32_t microseconds) {
  // The display goes on showing what stands in its memory: after Esc, the
  // picture of the frame in which Esc was read, under the fading music.
  WindowShowDisplay();
  WindowWaitUntil(WindowNowNs() + int64_t{microseconds} * 1000);
  windowKeys.Deliver();
}

void FrameDone() {
  WindowShowDisplay();
  WindowWaitUntil(frameClock.NextDeadline(WindowNowNs()));
  windowKeys.Deliver();
}

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  WindowCatchStopSignals();
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (!StartVisibleVideo()) return 1;
  WindowAudioOpen();
  const int code = RunMachine(argc, argv, [] {
    if (WindowStopSignalled()) windowKeys.LatchEsc();
  });
  WindowAudioClose();
  WindowClose();
  SDL_Quit();
  return code;
}
