// The window backend: the emulated 320 x 200 display in an SDL2 window, the
// keyboard port fed from the window's key events, and a steady frame clock at
// the VGA's 70.086 Hz.
//
// Keys: every key press and release reaches the keyboard port as its PC scan
// code (keyboard.h); the repeats of a held key are dropped, since a PC repeats
// the make code that the port already holds. Each event stays in the port for
// at least one frame (the events that came meanwhile wait their turn), so a
// press and release quicker than a frame are both seen by the intro, which
// polls the port once a frame. F11, and Enter pressed with Alt, switch between
// the window and desktop fullscreen; they belong to the window and never reach
// the port. Closing the window, SIGINT and SIGTERM press Esc for good: the port
// then reads 1 until the program ends, so the intro leaves through its usual
// exit.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hosts/window/audio.h"
#include "hosts/window/keyboard.h"
#include "hosts/window/renderer.h"
#include "hosts/window/sharp_scale.h"
#include "machine/machine.h"
#include "machine/run.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kWindowTitle[] = "NoVaRiS KeLTHaRa";

// A VGA monitor showed the 320 x 200 mode at 4:3, so each pixel 1.2 times as
// tall as wide; the window opens at three times that size.
constexpr int kAspectWidth = 4;
constexpr int kAspectHeight = 3;
constexpr int kDefaultWindowWidth = 960;
constexpr int kDefaultWindowHeight = 720;
constexpr int kMinimumWindowWidth = 320;
constexpr int kMinimumWindowHeight = 240;

constexpr uint8_t kEscMakeCode = 0x01;

// How long the program sleeps at most before it looks at the window's events
// again while it waits.
constexpr std::chrono::milliseconds kEventSlice{10};

// The frame clock: one frame per refresh of the VGA's 70.086 Hz, as absolute
// deadlines. Frame n is due exactly n * 1000 / 70086 s after the clock's
// start, so the deadlines never drift; every 70,086 frames (1000 s) the start
// moves on by 1000 s, which keeps the arithmetic small. A frame finished up to
// one period late is followed by the next at its own deadline, catching up;
// one finished later than that (the process was stopped, the machine
// stalled) restarts the clock, rather than racing through the missed frames.
class FrameClock {
 public:
  Clock::time_point NextDeadline(Clock::time_point now) {
    if (!started_) {
      started_ = true;
      start_ = now;
      frames_ = 0;
    }
    if (++frames_ == kFramesPerEpoch) {
      start_ += std::chrono::seconds(kEpochSeconds);
      frames_ = 0;
    }
    Clock::time_point due =
        start_ + std::chrono::nanoseconds(frames_ * kNanosecondsPerEpoch / kFramesPerEpoch);
    if (now - due > kPeriod) {
      start_ = now;
      frames_ = 0;
      due = now;
    }
    return due;
  }

 private:
  static constexpr int64_t kFramesPerEpoch = 70086;
  static constexpr int64_t kEpochSeconds = 1000;
  static constexpr int64_t kNanosecondsPerEpoch = kEpochSeconds * 1'000'000'000;
  static constexpr std::chrono::nanoseconds kPeriod{kNanosecondsPerEpoch / kFramesPerEpoch};

  bool started_ = false;
  Clock::time_point start_;
  int64_t frames_ = 0;
};

// The window and what is drawn in it. Every image shown is drawn from the
// last whole frame (framePixels, and what is made from it), so a re-present
// while the intro is halfway through its next frame still shows a whole one.
//
// The picture is scaled in one of two ways. With a GPU, the frame goes into
// a 320 x 200 texture, which the GPU draws with nearest sampling to whole
// multiples of its size (at least the picture's size), and from there with
// smooth sampling to the picture's size. Without one (no GPU renderer, or an
// OpenGL that runs on the CPU, as under Xvfb), a SharpScaler makes the
// picture at its final size in the window's surface in one pass on the CPU.
// Either way each pixel's edges blend over at most one screen pixel and no
// row or column of the intro is thicker than its neighbours.
struct Display {
  SDL_Window* window = nullptr;
  bool needsPresent = false;  // the window was exposed or resized
  // Drawing with the GPU.
  SDL_Renderer* renderer = nullptr;  // null when drawing on the CPU
  SDL_Texture* frame = nullptr;      // 320 x 200, drawn with nearest sampling
  SDL_Texture* prescaled = nullptr;  // the frame at whole multiples, drawn smoothly
  int prescaledWidth = 0;
  int prescaledHeight = 0;
  bool prescaledCurrent = false;  // whether `prescaled` holds the frame in `frame`
  bool canUseTargets = false;
  int maxTextureWidth = 0;  // 0: no limit
  int maxTextureHeight = 0;
  // Drawing on the CPU.
  std::unique_ptr<SharpScaler> scaler;
  std::vector<uint32_t> converted;  // the picture, for a surface of another pixel format
};

Display display;
uint32_t framePixels[kScreenBytes];  // the last frame, in kWindowTextureFormat

std::atomic<bool> stopSignalled{false};
static_assert(std::atomic<bool>::is_always_lock_free);

bool escLatched = false;

// Scan codes waiting for the port, oldest first; when more come than fit,
// the newest is dropped, as a keyboard's own buffer does.
constexpr int kKeyQueueSize = 16;
uint8_t keyQueue[kKeyQueueSize];
int keyQueueLength = 0;
bool swallowedRelease[SDL_NUM_SCANCODES];  // key presses kept from the port
FrameClock frameClock;

void OnStopSignal(int) { stopSignalled.store(true); }

void LatchEsc() {
  escLatched = true;
  keyQueueLength = 0;
  machineKeyboardPort = kEscMakeCode;
}

[[noreturn]] void FailWindow(const char* what) {
  std::fprintf(stderr, "novaris: cannot %s: %s\n", what, SDL_GetError());
  EndProgram(1);
}

void SnapshotFrame() {
  uint32_t colours[256];
  for (int i = 0; i < 256; ++i) {
    const uint8_t* rgb = &machinePalette[i * 3];
    colours[i] = 0xFF000000u | uint32_t{DacTo8Bit(rgb[0])} << 16 |
                 uint32_t{DacTo8Bit(rgb[1])} << 8 | uint32_t{DacTo8Bit(rgb[2])};
  }
  for (size_t i = 0; i < kScreenBytes; ++i) framePixels[i] = colours[machineVideo[i]];
}

// Hands framePixels to the GPU: once per frame, and again when the renderer
// lost its textures. (On the CPU, the picture is made from framePixels as it
// is shown.)
void UploadFrame() {
  if (display.frame == nullptr) return;
  SDL_UpdateTexture(display.frame, nullptr, framePixels, kScreenWidth * sizeof(uint32_t));
  display.prescaledCurrent = false;
}

void DestroyTextures() {
  if (display.frame != nullptr) SDL_DestroyTexture(display.frame);
  if (display.prescaled != nullptr) SDL_DestroyTexture(display.prescaled);
  display.frame = nullptr;
  display.prescaled = nullptr;
  display.prescaledWidth = 0;
  display.prescaledHeight = 0;
  display.prescaledCurrent = false;
}

SDL_Texture* CreateTexture(int access, int width, int height, SDL_ScaleMode scaleMode) {
  SDL_Texture* texture =
      SDL_CreateTexture(display.renderer, kWindowTextureFormat, access, width, height);
  if (texture != nullptr) {
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(texture, scaleMode);
  }
  return texture;
}

void CreateFrameTexture() {
  display.frame =
      CreateTexture(SDL_TEXTUREACCESS_STREAMING, kScreenWidth, kScreenHeight, SDL_ScaleModeNearest);
  if (display.frame == nullptr) FailWindow("make the window's picture");
  UploadFrame();
}

// The largest 4:3 rectangle that fits the output, centred.
SDL_Rect PictureRect(int outputWidth, int outputHeight) {
  SDL_Rect rect;
  if (outputWidth * kAspectHeight > outputHeight * kAspectWidth) {
    rect.h = outputHeight;
    rect.w = (outputHeight * kAspectWidth + kAspectHeight / 2) / kAspectHeight;
  } else {
    rect.w = outputWidth;
    rect.h = (outputWidth * kAspectHeight + kAspectWidth / 2) / kAspectWidth;
  }
  rect.x = (outputWidth - rect.w) / 2;
  rect.y = (outputHeight - rect.h) / 2;
  return rect;
}

// The black bars beside or above and below the picture (either may be empty).
void BarRects(int outputWidth, int outputHeight, const SDL_Rect& picture, SDL_Rect bars[2]) {
  if (picture.x > 0) {
    bars[0] = {0, 0, picture.x, outputHeight};
    bars[1] = {picture.x + picture.w, 0, outputWidth - picture.x - picture.w, outputHeight};
  } else {
    bars[0] = {0, 0, outputWidth, picture.y};
    bars[1] = {0, picture.y + picture.h, outputWidth, outputHeight - picture.y - picture.h};
  }
}

// How many times the prescale repeats each pixel along one axis: the
// smallest whole number that reaches the picture's size there, within the
// renderer's largest texture.
int PrescaleFactor(int pictureSize, int screenSize, int maxTextureSize) {
  int factor = std::max(1, (pictureSize + screenSize - 1) / screenSize);
  if (maxTextureSize > 0) factor = std::min(factor, std::max(1, maxTextureSize / screenSize));
  return factor;
}

// The last frame as the GPU scales it: straight from the frame texture with
// nearest sampling when the picture is whole multiples of 320 x 200, else
// the prescaled texture, which is drawn again only when the frame or the size
// changed.
SDL_Texture* GpuScaledFrame(const SDL_Rect& picture) {
  if ((picture.w % kScreenWidth == 0 && picture.h % kScreenHeight == 0) || !display.canUseTargets) {
    return display.frame;
  }
  const int width = kScreenWidth * PrescaleFactor(picture.w, kScreenWidth, display.maxTextureWidth);
  const int height =
      kScreenHeight * PrescaleFactor(picture.h, kScreenHeight, display.maxTextureHeight);
  if (display.prescaled == nullptr || display.prescaledWidth != width ||
      display.prescaledHeight != height) {
    if (display.prescaled != nullptr) SDL_DestroyTexture(display.prescaled);
    display.prescaled = CreateTexture(SDL_TEXTUREACCESS_TARGET, width, height, SDL_ScaleModeLinear);
    display.prescaledWidth = width;
    display.prescaledHeight = height;
    display.prescaledCurrent = false;
  }
  if (display.prescaled == nullptr) return display.frame;
  if (!display.prescaledCurrent) {
    SDL_SetRenderTarget(display.renderer, display.prescaled);
    SDL_RenderCopy(display.renderer, display.frame, nullptr, nullptr);
    SDL_SetRenderTarget(display.renderer, nullptr);
    display.prescaledCurrent = true;
  }
  return display.prescaled;
}

void PresentWithGpu() {
  int outputWidth = 0;
  int outputHeight = 0;
  if (SDL_GetRendererOutputSize(display.renderer, &outputWidth, &outputHeight) != 0) return;
  if (outputWidth <= 0 || outputHeight <= 0) return;
  const SDL_Rect picture = PictureRect(outputWidth, outputHeight);
  SDL_Texture* source = GpuScaledFrame(picture);
  SDL_Rect bars[2];
  BarRects(outputWidth, outputHeight, picture, bars);
  SDL_SetRenderDrawColor(display.renderer, 0, 0, 0, 255);
  for (const SDL_Rect& bar : bars) {
    if (bar.w > 0 && bar.h > 0) SDL_RenderFillRect(display.renderer, &bar);
  }
  SDL_RenderCopy(display.renderer, source, nullptr, &picture);
  SDL_RenderPresent(display.renderer);
}

void PresentWithCpu() {
  SDL_Surface* surface = SDL_GetWindowSurface(display.window);
  if (surface == nullptr) FailWindow("draw in the window");
  if (surface->w <= 0 || surface->h <= 0) return;
  const SDL_Rect picture = PictureRect(surface->w, surface->h);
  if (display.scaler == nullptr || display.scaler->targetWidth() != picture.w ||
      display.scaler->targetHeight() != picture.h) {
    display.scaler =
        std::make_unique<SharpScaler>(kScreenWidth, kScreenHeight, picture.w, picture.h);
  }
  SDL_Rect bars[2];
  BarRects(surface->w, surface->h, picture, bars);
  for (SDL_Rect& bar : bars) {
    if (bar.w > 0 && bar.h > 0) SDL_FillRect(surface, &bar, SDL_MapRGB(surface->format, 0, 0, 0));
  }
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) FailWindow("draw in the window");
  auto* corner = static_cast<uint8_t*>(surface->pixels) + picture.y * surface->pitch +
                 picture.x * surface->format->BytesPerPixel;
  const Uint32 format = surface->format->format;
  if ((format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) &&
      surface->pitch % sizeof(uint32_t) == 0) {
    display.scaler->Scale(framePixels, reinterpret_cast<uint32_t*>(corner),
                          surface->pitch / static_cast<int>(sizeof(uint32_t)));
  } else {
    display.converted.resize(static_cast<size_t>(picture.w) * picture.h);
    display.scaler->Scale(framePixels, display.converted.data(), picture.w);
    SDL_ConvertPixels(picture.w, picture.h, kWindowTextureFormat, display.converted.data(),
                      picture.w * static_cast<int>(sizeof(uint32_t)), format, corner,
                      surface->pitch);
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  SDL_UpdateWindowSurface(display.window);
}

// Draws the last frame into the window, with black bars around the 4:3
// picture, and shows it.
void Present() {
  if (display.window == nullptr) return;
  display.needsPresent = false;
  if (display.renderer != nullptr) {
    PresentWithGpu();
  } else {
    PresentWithCpu();
  }
}

void ToggleFullscreen() {
  const bool fullscreen = (SDL_GetWindowFlags(display.window) & SDL_WINDOW_FULLSCREEN) != 0;
  SDL_SetWindowFullscreen(display.window, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  SDL_ShowCursor(fullscreen ? SDL_ENABLE : SDL_DISABLE);
  display.needsPresent = true;
}

void OnKey(const SDL_KeyboardEvent& key) {
  const SDL_Scancode code = key.keysym.scancode;
  if (code < 0 || code >= SDL_NUM_SCANCODES) return;
  const bool pressed = key.type == SDL_KEYDOWN;
  if (pressed) {
    if (key.repeat != 0) return;
    const bool altEnter = (code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER) &&
                          (key.keysym.mod & KMOD_ALT) != 0;
    if (code == SDL_SCANCODE_F11 || altEnter) {
      swallowedRelease[code] = true;
      if (display.window != nullptr) ToggleFullscreen();
      return;
    }
  } else if (swallowedRelease[code]) {
    swallowedRelease[code] = false;
    return;
  }
  if (escLatched) return;
  const uint8_t scanCode = PcScanCode(code, pressed);
  if (scanCode != 0 && keyQueueLength < kKeyQueueSize) keyQueue[keyQueueLength++] = scanCode;
}

void OnEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      LatchEsc();
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      OnKey(event.key);
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          LatchEsc();
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          display.needsPresent = true;
          break;
      }
      break;
    case SDL_RENDER_TARGETS_RESET:
      display.prescaledCurrent = false;
      display.needsPresent = true;
      break;
    case SDL_RENDER_DEVICE_RESET:
      if (display.renderer != nullptr) {
        DestroyTextures();
        CreateFrameTexture();
        display.needsPresent = true;
      }
      break;
  }
}

void PumpEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) OnEvent(event);
  if (stopSignalled.load()) LatchEsc();
  if (display.needsPresent) Present();
}

// Puts the oldest waiting scan code into the port, just before the intro
// runs again.
void DeliverKey() {
  if (keyQueueLength == 0) return;
  machineKeyboardPort = keyQueue[0];
  std::copy(keyQueue + 1, keyQueue + keyQueueLength, keyQueue);
  --keyQueueLength;
}

// Sleeps until the deadline, looking at the window's events every few
// milliseconds meanwhile.
void WaitUntil(Clock::time_point deadline) {
  for (;;) {
    PumpEvents();
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return;
    std::this_thread::sleep_until(std::min(deadline, now + kEventSlice));
  }
}

void OpenWindow() {
  display.window = SDL_CreateWindow(
      kWindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kDefaultWindowWidth,
      kDefaultWindowHeight, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
  if (display.window == nullptr) FailWindow("open a window");
  SDL_SetWindowMinimumSize(display.window, kMinimumWindowWidth, kMinimumWindowHeight);
  SnapshotFrame();
  display.renderer = CreateGpuRenderer(display.window);
  if (display.renderer != nullptr) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(display.renderer, &info) == 0) {
      display.canUseTargets = (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0;
      display.maxTextureWidth = info.max_texture_width;
      display.maxTextureHeight = info.max_texture_height;
    }
    CreateFrameTexture();
  }
  // Shown only now: making an OpenGL renderer makes the window anew.
  SDL_ShowWindow(display.window);
  Present();
}

void CloseWindow() {
  DestroyTextures();
  if (display.renderer != nullptr) SDL_DestroyRenderer(display.renderer);
  if (display.window != nullptr) SDL_DestroyWindow(display.window);
  display = Display{};
  SDL_ShowCursor(SDL_ENABLE);
}

// Leaves SDL to choose among the video drivers that show a window someone can
// see: without this, SDL 2 falls back to its offscreen driver when there is no
// display, and the intro would run unseen. Wayland is left out when it
// cannot be reached (no XDG_RUNTIME_DIR), as trying it then writes an error
// of its own. SDL_VIDEODRIVER in the environment chooses outright, as usual.
void ChooseVisibleVideoDrivers() {
  if (SDL_getenv("SDL_VIDEODRIVER") != nullptr) return;
  const char* runtimeDir = SDL_getenv("XDG_RUNTIME_DIR");
  const char* waylandDisplay = SDL_getenv("WAYLAND_DISPLAY");
  const bool waylandReachable = (runtimeDir != nullptr && runtimeDir[0] != '\0') ||
                                (waylandDisplay != nullptr && waylandDisplay[0] == '/');
  std::string drivers;
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    const char* name = SDL_GetVideoDriver(i);
    if (SDL_strcmp(name, "offscreen") == 0 || SDL_strcmp(name, "dummy") == 0 ||
        SDL_strcmp(name, "evdev") == 0 || (SDL_strcmp(name, "wayland") == 0 && !waylandReachable)) {
      continue;
    }
    if (!drivers.empty()) drivers += ',';
    drivers += name;
  }
  // An empty list would let SDL try them all.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.empty() ? "none" : drivers.c_str());
}

// Shows display memory and palette as they stand now, as one picture.
void ShowDisplayMemory() {
  if (display.window == nullptr) return;
  SnapshotFrame();
  UploadFrame();
  Present();
}

}  // namespace

void SetVideoMode(uint8_t mode) {
  MachineSetMode(mode);
  if (mode == kGraphicsMode) {
    if (display.window == nullptr) {
      OpenWindow();
    } else {
      ShowDisplayMemory();
    }
  } else {
    CloseWindow();
  }
}

void BiosWait(uint32_t microseconds) {
  // The display goes on showing what stands in its memory: after Esc, the
  // picture of the frame in which Esc was read, under the fading music.
  ShowDisplayMemory();
  WaitUntil(Clock::now() + std::chrono::microseconds(microseconds));
  DeliverKey();
}

void FrameDone() {
  ShowDisplayMemory();
  WaitUntil(frameClock.NextDeadline(Clock::now()));
  DeliverKey();
}

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  ChooseVisibleVideoDrivers();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    const char* display = SDL_getenv("DISPLAY");
    std::fprintf(stderr,
                 "novaris: no display to open a window on (DISPLAY %s%s); run it in a desktop "
                 "session, set DISPLAY, or run it under xvfb-run\n",
                 display != nullptr ? "is " : "is not set", display != nullptr ? display : "");
    return 1;
  }
  WindowAudioOpen();
  const int code = RunMachine(argc, argv, [] {
    if (stopSignalled.load()) LatchEsc();
  });
  WindowAudioClose();
  CloseWindow();
  SDL_Quit();
  return code;
}
