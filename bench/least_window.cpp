// The least program that shows a 320 x 200, 256-colour picture in a window:
// every frame it looks each window pixel's source pixel up in the palette
// (once a source row: the window rows below it that show the same source row
// are copies), straight into the surface SDL keeps for the window (an X shared-memory
// image on X11), presents it, and sleeps to the next 70.086 Hz deadline on
// the steady clock. Nothing else: no scaling filter, no copy of the frame,
// no sound. bench/window_cpu.sh and bench/pacing.py measure novaris against
// it.
//
// Usage: least_window [SECONDS [WIDTH HEIGHT]]   (runs until closed, SIGINT
// or SIGTERM when SECONDS is absent or 0; the window is 960 x 720 unless
// WIDTH and HEIGHT are given). With NOVARIS_STAMPS set it writes one line on
// stderr for every frame presented, as novaris does:
// "novaris-stamp frame N NANOSECONDS 1", on the monotonic clock.
#include <SDL.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::atomic<bool> stopRequested{false};

void RequestStop(int) { stopRequested.store(true); }

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr int64_t kFramePeriodNs = 14268185;  // 1 s / 70.086

int64_t NowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

void SleepUntil(int64_t deadlineNs) {
  const timespec until{static_cast<time_t>(deadlineNs / 1'000'000'000),
                       static_cast<long>(deadlineNs % 1'000'000'000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 0.0;
  const int windowWidth = argc > 3 ? std::atoi(argv[2]) : 960;
  const int windowHeight = argc > 3 ? std::atoi(argv[3]) : 720;
  const bool stamping = std::getenv("NOVARIS_STAMPS") != nullptr;
  std::signal(SIGINT, RequestStop);
  std::signal(SIGTERM, RequestStop);
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Without this SDL puts the window surface on the screen through OpenGL.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "least_window: no display (%s)\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("least_window", SDL_WINDOWPOS_CENTERED,
                                        SDL_WINDOWPOS_CENTERED, windowWidth, windowHeight, 0);
  SDL_Surface* surface = window != nullptr ? SDL_GetWindowSurface(window) : nullptr;
  if (surface == nullptr || surface->format->BytesPerPixel != 4) {
    std::fprintf(stderr, "least_window: no 32-bit window surface (%s)\n", SDL_GetError());
    SDL_Quit();
    return 1;
  }

  // A fixed picture whose colours change every frame, so that nothing can be
  // skipped as unchanged.
  std::vector<uint8_t> picture(kWidth * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) picture[y * kWidth + x] = static_cast<uint8_t>(x ^ y);
  }
  std::vector<int> sourceColumn(static_cast<size_t>(surface->w));
  for (int x = 0; x < surface->w; ++x) sourceColumn[x] = x * kWidth / surface->w;

  const int64_t start = NowNs();
  int64_t deadline = start;
  uint32_t palette[256];
  for (uint32_t frame = 0; !stopRequested.load(); ++frame) {
    for (uint32_t i = 0; i < 256; ++i) {
      const uint32_t level = (i + frame) & 0xFF;
      palette[i] = SDL_MapRGB(surface->format, static_cast<uint8_t>(level), static_cast<uint8_t>(i),
                              static_cast<uint8_t>(255 - level));
    }
    // A window row that shows the same source row as the one above it is a
    // copy of that row.
    int shownRow = -1;
    for (int y = 0; y < surface->h; ++y) {
      const int sourceRow = y * kHeight / surface->h;
      auto* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                              static_cast<ptrdiff_t>(y) * surface->pitch);
      if (sourceRow == shownRow) {
        std::memcpy(out, reinterpret_cast<const uint8_t*>(out) - surface->pitch,
                    static_cast<size_t>(surface->w) * sizeof(uint32_t));
        continue;
      }
      const uint8_t* source = &picture[static_cast<size_t>(sourceRow) * kWidth];
      for (int x = 0; x < surface->w; ++x) out[x] = palette[source[sourceColumn[x]]];
      shownRow = sourceRow;
    }
    SDL_UpdateWindowSurface(window);
    if (stamping) {
      std::fprintf(stderr, "novaris-stamp frame %u %lld 1\n", frame + 1,
                   static_cast<long long>(NowNs()));
    }

    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      if (event.type == SDL_QUIT) stopRequested.store(true);
    }
    deadline += kFramePeriodNs;
    const int64_t now = NowNs();
    if (now - deadline > kFramePeriodNs) deadline = now;
    SleepUntil(deadline);
    if (seconds > 0 && static_cast<double>(NowNs() - start) >= seconds * 1e9) break;
  }
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
