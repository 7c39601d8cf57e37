// novaris-screensaver: the intro as a screensaver by xscreensaver's
// conventions. It draws into a window it is given (the one
// $XSCREENSAVER_WINDOW names, --window-id ID, or the root window with
// --root) and never maps one of its own; the picture is 4:3 and sharp,
// letterboxed in whatever size the window has. The intro runs driven a
// frame at a time (hosts/shared/driven.h) and never sees a key, so it shows
// its advert lines round and round for as long as the screensaver runs. It
// is silent unless --sound, and SIGTERM (what xscreensaver sends) ends it
// at once.
#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "hosts/screensaver/options.h"
#include "hosts/shared/driven.h"
#include "hosts/shared/frame_clock.h"
#include "hosts/shared/scaled_frame.h"
#include "hosts/shared/steady_clock.h"
#include "platform/host.h"

namespace {

volatile sig_atomic_t stopSignal = 0;
void OnStopSignal(int signal) { stopSignal = signal; }

int xError = 0;  // the first X protocol error, such as the window gone
int OnXError(Display*, XErrorEvent* event) {
  if (xError == 0) xError = event->error_code;
  return 0;
}

// Sleeps until the deadline on the monotonic clock, or until a stop signal.
void SleepUntil(int64_t deadlineNs) {
  timespec until;
  until.tv_sec = static_cast<time_t>(deadlineNs / 1'000'000'000);
  until.tv_nsec = static_cast<long>(deadlineNs % 1'000'000'000);
  while (stopSignal == 0 &&
         clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

// The sound output of --sound: an SDL audio device fed with each frame's
// samples, kept at most a quarter of a second ahead.
class Sound {
 public:
  bool Open() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return Fail();
    SDL_AudioSpec want = {};
    want.freq = kMusicSampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = kMusicChannels;
    want.samples = 1024;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (device_ == 0) return Fail();
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }
  void Queue(const int16_t* stereo, size_t frames) {
    constexpr Uint32 kMostQueued = kMusicSampleRate / 4 * kMusicChannels * sizeof(int16_t);
    if (device_ == 0 || frames == 0 || SDL_GetQueuedAudioSize(device_) > kMostQueued) return;
    SDL_QueueAudio(device_, stereo, static_cast<Uint32>(frames * kMusicChannels * sizeof(int16_t)));
  }
  ~Sound() {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    SDL_Quit();
  }

 private:
  bool Fail() {
    std::fprintf(stderr, "novaris-screensaver: no sound: %s\n", SDL_GetError());
    return false;
  }
  SDL_AudioDeviceID device_ = 0;
};

// The window drawn into, and the picture for its size.
class Canvas {
 public:
  Canvas(Display* display, Window window) : display_(display), window_(window) {}
  ~Canvas() { Drop(); }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  // Checks the window's size and visual; false (with a message) when it
  // cannot be drawn into.
  bool Fit() {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display_, window_, &attributes) == 0 || xError != 0) {
      std::fprintf(stderr, "novaris-screensaver: window 0x%lx cannot be read\n", window_);
      return false;
    }
    if (attributes.width == width_ && attributes.height == height_ && image_ != nullptr)
      return true;
    const Visual* visual = attributes.visual;
    if (attributes.depth < 24 || visual->c_class != TrueColor || visual->red_mask != 0xFF0000 ||
        visual->green_mask != 0xFF00 || visual->blue_mask != 0xFF) {
      std::fprintf(stderr, "novaris-screensaver: window 0x%lx has no 24-bit true-colour visual\n",
                   window_);
      return false;
    }
    Drop();
    width_ = attributes.width;
    height_ = attributes.height;
    pixels_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), 0);
    image_ = XCreateImage(display_, attributes.visual, static_cast<unsigned>(attributes.depth),
                          ZPixmap, 0, reinterpret_cast<char*>(pixels_.data()),
                          static_cast<unsigned>(width_), static_cast<unsigned>(height_), 32, 0);
    if (image_ == nullptr || image_->bits_per_pixel != 32) {
      std::fprintf(stderr, "novaris-screensaver: no 32-bit image for window 0x%lx\n", window_);
      return false;
    }
    gc_ = XCreateGC(display_, window_, 0, nullptr);
    return true;
  }

  void Show() {
    MachineRecordDisplay(&record_);
    SharpScaledDisplay(record_.video, record_.palette, width_, height_, pixels_.data());
    XPutImage(display_, window_, gc_, image_, 0, 0, 0, 0, static_cast<unsigned>(width_),
              static_cast<unsigned>(height_));
    XFlush(display_);
  }

 private:
  DisplayRecord record_;

  void Drop() {
    if (image_ != nullptr) {
      image_->data = nullptr;  // the pixels are pixels_'s
      XDestroyImage(image_);
      image_ = nullptr;
    }
    if (gc_ != nullptr) {
      XFreeGC(display_, gc_);
      gc_ = nullptr;
    }
  }

  Display* display_;
  Window window_;
  int width_ = 0;
  int height_ = 0;
  std::vector<uint32_t> pixels_;
  XImage* image_ = nullptr;
  GC gc_ = nullptr;
};

// Runs the intro in the window until a stop signal or a failure.
int Run(Display* display, Window window, bool withSound) {
  XSelectInput(display, window, StructureNotifyMask);
  Canvas canvas(display, window);
  if (!canvas.Fit()) return 1;
  Sound sound;
  if (withSound && !sound.Open()) return 1;

  char name[] = "novaris";
  char* argv[] = {name, nullptr};
  DrivenRun run;
  run.card = withSound;
  run.sound = withSound;
  if (!DrivenStart(run, 1, argv)) {
    std::fputs("novaris-screensaver: the intro cannot start\n", stderr);
    return 1;
  }
  FrameClock clock;
  int code = 0;
  while (stopSignal == 0) {
    if (DrivenRunFrame() == DrivenStatus::kEnded) {
      code = DrivenExitCode() == 0 ? 1 : DrivenExitCode();  // it never ends by itself
      break;
    }
    size_t frames = 0;
    const int16_t* samples = DrivenSound(&frames);
    sound.Queue(samples, frames);
    bool resized = false;
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == ConfigureNotify) resized = true;
      if (event.type == DestroyNotify) stopSignal = SIGTERM;
    }
    if (resized && !canvas.Fit()) {
      code = 1;
      break;
    }
    canvas.Show();
    if (xError != 0) {
      std::fprintf(stderr, "novaris-screensaver: window 0x%lx is gone\n", window);
      code = 1;
      break;
    }
    SleepUntil(clock.NextDeadline(NowNs()));
  }
  DrivenStop();
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  SaverOptions options;
  const std::string error =
      ParseSaverOptions(argc, argv, std::getenv("XSCREENSAVER_WINDOW"), &options);
  if (options.help) {
    std::fputs(kSaverUsage, stdout);
    return 0;
  }
  if (options.version) {
    std::printf("novaris-screensaver %s\n", NOVARIS_VERSION);
    return 0;
  }
  if (!error.empty()) {
    std::fprintf(stderr, "novaris-screensaver: %s\n%s", error.c_str(), kSaverUsage);
    return 2;
  }

  struct sigaction action = {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);

  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(
        stderr, "novaris-screensaver: cannot open the display %s\n",
        std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "(DISPLAY is not set)");
    return 1;
  }
  XSetErrorHandler(OnXError);
  const Window window = options.root ? DefaultRootWindow(display) : options.window;
  int code = 1;
  try {
    code = Run(display, window, options.sound);
  } catch (const std::exception& failure) {  // a window too big for its picture
    std::fprintf(stderr, "novaris-screensaver: %s\n", failure.what());
    DrivenStop();
  }
  XCloseDisplay(display);
  return code;
}
