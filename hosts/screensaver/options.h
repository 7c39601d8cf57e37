// The screensaver's command line, by xscreensaver's conventions: options
// with one dash or two, the window to draw into given by --window-id ID,
// by $XSCREENSAVER_WINDOW (which xscreensaver sets, and which wins over
// --root: under xscreensaver the "root" is its own window), or --root.
#pragma once

#include <string>

struct SaverOptions {
  bool root = false;         // draw into the screen's root window
  unsigned long window = 0;  // otherwise this window
  bool sound = false;
  bool help = false;
  bool version = false;
};

inline constexpr const char* kSaverUsage =
    "usage: novaris-screensaver [--root | --window-id ID] [--sound]\n"
    "  --root          draw into the root window (or the window $XSCREENSAVER_WINDOW names)\n"
    "  --window-id ID  draw into the window ID (decimal, or hexadecimal with 0x)\n"
    "  --sound         play the song (silent without it)\n"
    "  --version       print the version and exit\n";

// Reads the command line and the value of $XSCREENSAVER_WINDOW (null when
// unset); returns what is wrong, or an empty string.
std::string ParseSaverOptions(int argc, char** argv, const char* saverWindow,
                              SaverOptions* options);
