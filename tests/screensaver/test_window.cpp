// A window for the screensaver to draw into, as xscreensaver gives it one:
// maps a window of the given size at the screen's top left corner, prints
// its id once it is on screen, and keeps it there until its standard input
// closes.
//
// Usage: test_window WIDTH HEIGHT
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: test_window WIDTH HEIGHT\n", stderr);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fputs("test_window: no display\n", stderr);
    return 1;
  }
  XSetWindowAttributes attributes = {};
  attributes.override_redirect = True;  // where it is asked to be, whatever manages windows
  attributes.background_pixel = WhitePixel(display, DefaultScreen(display));
  attributes.event_mask = ExposureMask;
  const Window window = XCreateWindow(
      display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(std::atoi(argv[1])),
      static_cast<unsigned>(std::atoi(argv[2])), 0, CopyFromParent, InputOutput, CopyFromParent,
      CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
  XMapWindow(display, window);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == Expose) break;
  }
  std::printf("0x%lx\n", window);
  std::fflush(stdout);
  while (std::getchar() != EOF) {
  }
  XCloseDisplay(display);
  return 0;
}
