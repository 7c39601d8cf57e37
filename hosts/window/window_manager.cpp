#include "hosts/window/window_manager.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

bool sawXError = false;

int NoteXError(Display*, XErrorEvent*) {
  sawXError = true;
  return 0;
}

// The window that `owner`'s _NET_SUPPORTING_WM_CHECK names, or None.
Window CheckWindow(Display* display, Window owner, Atom check) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  Window named = None;
  if (XGetWindowProperty(display, owner, check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                         &after, &data) == Success &&
      type == XA_WINDOW && format == 32 && count == 1) {
    named = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
  }
  if (data != nullptr) XFree(data);
  return named;
}

}  // namespace

bool HasWindowManager(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
  Display* display = info.info.x11.display;
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  const Window named = CheckWindow(display, DefaultRootWindow(display), check);
  if (named == None) return false;
  // A window manager that ended may have left the root's property behind:
  // the window it names must still be there and name itself.
  XSync(display, False);
  sawXError = false;
  auto* previous = XSetErrorHandler(NoteXError);
  const Window self = CheckWindow(display, named, check);
  XSync(display, False);
  XSetErrorHandler(previous);
  return !sawXError && self == named;
}
