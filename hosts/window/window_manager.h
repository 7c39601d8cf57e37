// Whether a window manager looks after the window: on X11, one that names
// itself on the root window as the desktop's standards ask
// (_NET_SUPPORTING_WM_CHECK); every other video system has its compositor.
#pragma once

#include <SDL.h>

bool HasWindowManager(SDL_Window* window);
