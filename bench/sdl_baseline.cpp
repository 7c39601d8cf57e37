// The CPU baseline for the window backend: a bare SDL2 program that streams
// one 320 x 200 texture into a 960 x 720 window (or WIDTH x HEIGHT) at
// 70.086 frames a second,
// drawn the way novaris chooses to draw (renderer.h), in the same pixel
// format. bench/window_cpu.sh
// compares the CPU time of the two.
//
// Usage: sdl_baseline [SECONDS [WIDTH HEIGHT]]   (runs until closed, SIGINT or
// SIGTERM when SECONDS is absent or 0)
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "hosts/window/renderer.h"

namespace {

std::atomic<bool> stopRequested{false};

void RequestStop(int) { stopRequested.store(true); }

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr std::chrono::nanoseconds kFramePeriod{14268185};  // 1 s / 70.086

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 0.0;
  const int windowWidth = argc > 3 ? std::atoi(argv[2]) : 960;
  const int windowHeight = argc > 3 ? std::atoi(argv[3]) : 720;
  std::signal(SIGINT, RequestStop);
  std::signal(SIGTERM, RequestStop);
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "sdl_baseline: no display (%s)\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window =
      SDL_CreateWindow("sdl_baseline", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, windowWidth,
                       windowHeight, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  // novaris draws with this GPU renderer, or, without one, into the window's
  // surface on the CPU, which is where SDL's software renderer draws too.
  SDL_Renderer* renderer = window ? CreateGpuRenderer(window) : nullptr;
  if (window != nullptr && renderer == nullptr) {
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  }
  SDL_Texture* texture = renderer ? SDL_CreateTexture(renderer, kWindowTextureFormat,
                                                      SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight)
                                  : nullptr;
  if (texture == nullptr) {
    std::fprintf(stderr, "sdl_baseline: %s\n", SDL_GetError());
    SDL_Quit();
    return 1;
  }
  SDL_RendererInfo info;
  SDL_GetRendererInfo(renderer, &info);
  std::fprintf(stderr, "sdl_baseline: renderer %s\n", info.name);

  std::vector<uint32_t> pixels(kWidth * kHeight);
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  Clock::time_point deadline = start;
  for (uint32_t frame = 0; !stopRequested.load(); ++frame) {
    // New content every frame, so that nothing in the drawing path can be
    // skipped as unchanged.
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        pixels[y * kWidth + x] = 0xFF000000u | ((x + frame) & 0xFF) << 16 | (y & 0xFF) << 8;
      }
    }
    SDL_UpdateTexture(texture, nullptr, pixels.data(), kWidth * 4);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);

    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      if (event.type == SDL_QUIT) stopRequested.store(true);
    }
    deadline += kFramePeriod;
    Clock::time_point now = Clock::now();
    if (now - deadline > kFramePeriod) deadline = now;
    std::this_thread::sleep_until(deadline);
    if (seconds > 0 && std::chrono::duration<double>(Clock::now() - start).count() >= seconds) {
      break;
    }
  }
  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
