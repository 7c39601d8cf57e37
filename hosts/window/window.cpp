#include "hosts/window/window.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>

#include "hosts/shared/sdl_audio.h"
#include "hosts/shared/steady_clock.h"
#include "hosts/window/keyboard.h"
#include "hosts/window/options.h"
#include "hosts/window/presenter.h"
#include "hosts/window/screenshot.h"
#include "hosts/window/system.h"
#include "hosts/window/window_manager.h"
#include "platform/host.h"

KeyPort windowKeys;

namespace {

constexpr char kWindowTitle[] = "NoVaRiS KeLTHaRa";
constexpr char kPausedTitle[] = "NoVaRiS KeLTHaRa (paused: any key goes on)";

// A VGA monitor showed the 320 x 200 mode at 4:3, so each pixel 1.2 times as
// tall as wide; the window opens at three times that size.
constexpr int kDefaultWindowWidth = 960;
constexpr int kDefaultWindowHeight = 720;

// How long the program sleeps at most before it looks at the window's events
// again while it waits.
constexpr int64_t kEventSliceNs = 10'000'000;
// A sleep on the steady clock to an absolute deadline ends a little after
// it: the scheduler's wake-up, some 50 us on an idle machine once the timer
// slack is taken away, now and then a millisecond under load. Waking early
// and spinning through the rest cost a fifth of the window's CPU and bought
// nothing bench/pacing.py can tell from one run's spread to the next (idle,
// the intervals spread less without it; with all cores but one busy, late
// frames came and went in both), so the wait only sleeps.

SDL_Window* window = nullptr;
int firstWidth = kDefaultWindowWidth;
int firstHeight = kDefaultWindowHeight;
bool firstFullscreen = false;
bool needsShow = false;  // the window was exposed or resized
bool dismissed = false;  // see WindowDismissed
bool closeAsked = false;
bool gone = false;  // destroyed from outside: not drawn into any more
// Fullscreen without a window manager: the window itself made borderless
// and as large as its display, and where it was before.
bool ownFullscreen = false;
SDL_Rect windowedRect{};
bool swallowedRelease[SDL_NUM_SCANCODES];  // key presses kept from the port

std::atomic<bool> stopSignalled{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void OnStopRequest() { stopSignalled.store(true); }

// Fullscreen is the window manager's to give. Without one (an X session
// that runs just this program) nobody answers the request, and SDL would
// draw for the screen's size into a window that keeps its own: the window
// then takes its display's whole area itself.
void SetFullscreen(bool on) {
  if (on == (ownFullscreen || (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0)) return;
  if (!HasWindowManager(window)) {
    if (on) {
      SDL_Rect bounds;
      if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &bounds) != 0) {
        std::fprintf(stderr, "novaris: cannot go fullscreen, staying in a window: %s\n",
                     SDL_GetError());
        return;
      }
      SDL_GetWindowPosition(window, &windowedRect.x, &windowedRect.y);
      SDL_GetWindowSize(window, &windowedRect.w, &windowedRect.h);
      SDL_SetWindowBordered(window, SDL_FALSE);
      SDL_SetWindowPosition(window, bounds.x, bounds.y);
      SDL_SetWindowSize(window, bounds.w, bounds.h);
    } else {
      SDL_SetWindowBordered(window, SDL_TRUE);
      SDL_SetWindowSize(window, windowedRect.w, windowedRect.h);
      SDL_SetWindowPosition(window, windowedRect.x, windowedRect.y);
    }
    ownFullscreen = on;
  } else {
    SDL_SetWindowFullscreen(window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  }
  SDL_ShowCursor(on ? SDL_DISABLE : SDL_ENABLE);
  needsShow = true;
}

void ToggleFullscreen() {
  SetFullscreen(!ownFullscreen && (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) == 0);
}

bool IsModifier(SDL_Scancode code) {
  return (code >= SDL_SCANCODE_LCTRL && code <= SDL_SCANCODE_RGUI) ||
         code == SDL_SCANCODE_CAPSLOCK || code == SDL_SCANCODE_NUMLOCKCLEAR ||
         code == SDL_SCANCODE_SCROLLLOCK || code == SDL_SCANCODE_MODE;
}

// The Pause key holds the intro as a PC's keyboard handler pauses a
// program: the picture and the sound stand still until the next key, and
// that key is the pause's, not the intro's.
bool paused = false;

void SetPaused(bool on) {
  paused = on;
  SdlAudioHold(on);
  if (window != nullptr) SDL_SetWindowTitle(window, on ? kPausedTitle : kWindowTitle);
}

void OnKey(const SDL_KeyboardEvent& key) {
  const SDL_Scancode code = key.keysym.scancode;
  if (code < 0 || code >= SDL_NUM_SCANCODES) return;
  const bool pressed = key.type == SDL_KEYDOWN;
  if (pressed) {
    if (key.repeat != 0) return;
    if (paused) {
      // Every press in a pause is the pause's; any key but a modifier on
      // its own ends it.
      swallowedRelease[code] = true;
      if (!IsModifier(code)) SetPaused(false);
      return;
    }
    if (code == SDL_SCANCODE_PAUSE && window != nullptr && !gone &&
        machineVideoMode == kGraphicsMode) {
      swallowedRelease[code] = true;
      SetPaused(true);
      return;
    }
    const WindowCommand command = WindowCommandFor(code, key.keysym.mod);
    if (command != WindowCommand::kNone) {
      swallowedRelease[code] = true;
      if (window == nullptr) return;
      if (command == WindowCommand::kToggleFullscreen) ToggleFullscreen();
      if (command == WindowCommand::kSaveScreenshot) {
        ScreenshotSave(PresenterFrame(), PresenterFrameWidth(), PresenterFrameHeight());
      }
      return;
    }
    if (!IsModifier(code)) dismissed = true;
  } else if (swallowedRelease[code]) {
    swallowedRelease[code] = false;
    return;
  }
  windowKeys.Push(PcScanCode(code, pressed));
}

void OnEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      windowKeys.LatchEsc();
      closeAsked = dismissed = true;
      break;
    case SDL_MOUSEBUTTONDOWN:
      dismissed = true;
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      OnKey(event.key);
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          windowKeys.LatchEsc();
          closeAsked = dismissed = true;
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          needsShow = true;
          break;
      }
      break;
    case SDL_RENDER_TARGETS_RESET:
      PresenterTargetsReset();
      needsShow = true;
      break;
    case SDL_RENDER_DEVICE_RESET:
      PresenterDeviceReset();
      needsShow = true;
      break;
  }
}

void PumpEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) OnEvent(event);
  // A window destroyed from outside ends the run as closing it does, and
  // nothing more is drawn into what is not there.
  if (window != nullptr && !gone && SystemWindowGone(window)) {
    gone = true;
    windowKeys.LatchEsc();
    closeAsked = dismissed = true;
  }
  if (stopSignalled.load()) {
    windowKeys.LatchEsc();
    dismissed = true;
  }
  if (needsShow && window != nullptr && !gone) {
    needsShow = false;
    PresenterShow();
  }
}

}  // namespace

void WindowSetFirstShape(int width, int height, bool fullscreen) {
  if (width > 0 && height > 0) {
    firstWidth = width;
    firstHeight = height;
  }
  firstFullscreen = fullscreen;
}

void WindowOpen() {
  window = SDL_CreateWindow(kWindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                            firstWidth, firstHeight,
                            SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
  if (window == nullptr) {
    std::fprintf(stderr, "novaris: cannot open a window: %s\n", SDL_GetError());
    EndProgram(1);
  }
  SDL_SetWindowMinimumSize(window, kSmallestWindowWidth, kSmallestWindowHeight);
  PresenterOpen(window);
  // Shown only now: making an OpenGL renderer makes the window anew.
  SDL_ShowWindow(window);
  if (firstFullscreen) SetFullscreen(true);
  PresenterShow();
}

bool WindowIsOpen() { return window != nullptr && !gone; }

void WindowArmDismiss() { dismissed = false; }

bool WindowDismissed() { return dismissed || stopSignalled.load(); }

bool WindowCloseAsked() { return closeAsked; }

void WindowClose() {
  paused = false;
  ScreenshotFinish();
  PresenterClose();
  if (window != nullptr) SDL_DestroyWindow(window);
  window = nullptr;
  gone = false;
  needsShow = false;
  ownFullscreen = false;
  SDL_ShowCursor(SDL_ENABLE);
}

void WindowShowDisplay() {
  if (window == nullptr || gone) return;
  PresenterTakeFrame();
  needsShow = false;
  PresenterShow();
}

namespace {

// The run held in a pause: the events go on being looked at (an exposed
// window is shown again, as it stands) until a key ends the pause, or a
// close or stop request does. How long it was held.
int64_t HoldWhilePaused() {
  const int64_t from = NowNs();
  while (paused) {
    if (closeAsked || gone || stopSignalled.load()) {
      SetPaused(false);
      break;
    }
    const int64_t now = NowNs();
    SystemSleepUntil(now + kEventSliceNs, now);
    PumpEvents();
  }
  return NowNs() - from;
}

}  // namespace

int64_t WindowWaitUntil(int64_t deadlineNs) {
  // For the thread that waits, which is always the same.
  static const bool precise = (SystemPreciseSleeps(), true);
  static_cast<void>(precise);
  for (;;) {
    PumpEvents();
    if (paused) return HoldWhilePaused();
    const int64_t now = NowNs();
    if (now >= deadlineNs) return 0;
    const int64_t wake = std::min(deadlineNs, now + kEventSliceNs);
    SystemSleepUntil(wake, now);
    if (wake == deadlineNs && NowNs() >= deadlineNs) {
      PumpEvents();
      return paused ? HoldWhilePaused() : 0;
    }
  }
}

void WindowCatchStopSignals() { SystemCatchStopRequests(OnStopRequest); }

bool WindowStopSignalled() { return stopSignalled.load(); }
