// The window host's own options, read from the front of the command line
// before the intro's arguments and never passed to it:
//
//   --help, --version   answered at once, without a display or sound
//   --fullscreen        start fullscreen
//   --size WxH          the window's first size (--size=WxH too)
//   --                  ends the options: the rest is the intro's
//
// The first argument that does not start with "--" ends the options too, so
// `novaris /#` hands "/#" to the intro. Anything else that starts with "--"
// is a bad option.
#pragma once

#include <string>

struct HostOptions {
  enum class Action { kRun, kHelp, kVersion, kBad };
  Action action = Action::kRun;
  std::string error;  // for kBad: what is wrong, one line without "novaris: "
  bool fullscreen = false;
  int width = 0;  // 0: the default size
  int height = 0;
  int introFirst = 1;  // argv[introFirst..] are the intro's arguments
};

// The window's sizes a --size may ask for.
inline constexpr int kSmallestWindowWidth = 320;
inline constexpr int kSmallestWindowHeight = 240;
inline constexpr int kLargestWindowSide = 16384;

HostOptions ParseHostOptions(int argc, const char* const* argv);

// What --help prints.
extern const char kHostUsage[];
