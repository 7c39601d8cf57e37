#include "hosts/window/video_driver.h"

#include <SDL.h>

#include <cstdio>
#include <string>

namespace {

// Wayland is left out when it cannot be reached (no XDG_RUNTIME_DIR), as
// trying it then writes an error of its own. SDL_VIDEODRIVER in the
// environment chooses outright, as usual.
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

}  // namespace

bool StartVisibleVideo() {
  ChooseVisibleVideoDrivers();
  if (SDL_Init(SDL_INIT_VIDEO) == 0) return true;
  // SDL's own words when an allocation failed under it; the display may
  // well be there.
  if (SDL_strstr(SDL_GetError(), "Out of memory") != nullptr || SDL_GetError()[0] == '\0') {
    std::fputs("novaris: out of memory before the intro could start\n", stderr);
    return false;
  }
  const char* display = SDL_getenv("DISPLAY");
  std::fprintf(stderr,
               "novaris: no display to open a window on (%s; DISPLAY %s%s); run it in a desktop "
               "session, set DISPLAY, or run it under xvfb-run\n",
               SDL_GetError(), display != nullptr ? "is " : "is not set",
               display != nullptr ? display : "");
  return false;
}
