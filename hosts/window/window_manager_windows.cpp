#include "hosts/window/window_manager.h"

// Windows' desktop looks after every window, fullscreen included.
bool HasWindowManager(SDL_Window*) { return true; }
