// How the window backend chooses its way of drawing. The CPU baseline in
// bench/ chooses the same way, so that both are measured on the same drawing
// path.
#pragma once

#include <SDL.h>
#include <SDL_opengl.h>

#include "hosts/window/system.h"

// The pixel format of every texture: 32-bit RGB without alpha, which both the
// OpenGL and the software renderer take without conversion, and which draws
// without blending.
inline constexpr Uint32 kWindowTextureFormat = SDL_PIXELFORMAT_RGB888;

// Whether the renderer draws through an OpenGL that runs on the CPU (Mesa's
// llvmpipe or softpipe: under Xvfb, or without a GPU driver). SDL's software
// renderer then does the same work for much less CPU.
inline bool DrawsWithSoftwareGl(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0 || SDL_strncmp(info.name, "opengl", 6) != 0) {
    return false;
  }
  // The renderer's context is current once it is made.
  using GetString = const GLubyte*(APIENTRY*)(GLenum);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (getString == nullptr) return false;
  const char* name = reinterpret_cast<const char*>(getString(GL_RENDERER));
  if (name == nullptr) return false;
  return SDL_strstr(name, "llvmpipe") != nullptr || SDL_strstr(name, "softpipe") != nullptr ||
         SDL_strstr(name, "Software Rasterizer") != nullptr;
}

// Whether the machine may have a GPU that OpenGL could draw with (on Linux:
// a DRM device node, or NVIDIA's own; see system.h). Without one, an
// OpenGL renderer could only be Mesa's on the CPU, and making it just to find
// that out costs some 70 ms of start-up and leaves the driver's threads and
// some 70 MB of memory for the run. LIBGL_ALWAYS_SOFTWARE asks Mesa for its
// CPU drivers outright.
inline bool MayHaveGpu() {
  const char* software = SDL_getenv("LIBGL_ALWAYS_SOFTWARE");
  if (software != nullptr && software[0] != '\0' && SDL_strcmp(software, "0") != 0) return false;
  return SystemMayHaveGpu();
}

// The renderer for a window with a GPU: SDL's first choice among the
// accelerated ones. Null when there is none, when the machine has no GPU
// (then not even tried), or when it is an OpenGL on the CPU: the window is
// then drawn on the CPU, straight into its surface (which SDL's software
// renderer would draw into too), and this sets SDL up to put that surface on
// the screen directly (MIT-SHM on X11) instead of through OpenGL.
// SDL_RENDER_DRIVER in the environment, as usual for SDL programs, chooses
// outright: "software" for the CPU, a GPU renderer's name for that one. No
// vsync: the backend paces itself, so that the intro runs at the same speed
// whatever the monitor's refresh rate.
inline SDL_Renderer* CreateGpuRenderer(SDL_Window* window) {
  const char* chosen = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  SDL_Renderer* renderer = nullptr;
  if (chosen != nullptr ? SDL_strcasecmp(chosen, "software") != 0 : MayHaveGpu()) {
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
  }
  if (renderer != nullptr && chosen == nullptr && DrawsWithSoftwareGl(renderer)) {
    SDL_DestroyRenderer(renderer);
    renderer = nullptr;
  }
  if (renderer == nullptr) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  return renderer;
}
