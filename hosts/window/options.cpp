/*
 * Reads the host's options from left to right until one settles the outcome or the intro's
 * arguments begin. A size goes through two helpers that report failure by value, and the loop
 * turns that into a one-line error. The caller acts on the result; nothing is printed here.
 */
#include "hosts/window/options.h"

#include <cstdlib>
#include <string_view>

const char kHostUsage[] =
    "usage: novaris [options] [--] [intro arguments]\n"
    "Shows the intro in a window with its song; Esc ends it, and the window\n"
    "then shows the farewell text screen until a key is pressed.\n"
    "  --fullscreen   start fullscreen (F11 or Alt+Enter switch at any time)\n"
    "  --size WxH     the window's first size, e.g. --size 1280x960\n"
    "  --help         print this help and exit\n"
    "  --version      print the version and exit\n"
    "  --             the rest of the command line is the intro's (\"/#\" as the\n"
    "                 last argument shows the music player's identification)\n";

namespace {

// A whole decimal number from 1 to kLargestWindowSide, or 0.
int ParseSide(std::string_view text) {
  // Five digits are enough for the largest side and keep the sum below far from overflowing an
  // int; leading zeros count towards the five.
  if (text.empty() || text.size() > 5) return 0;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  return value <= kLargestWindowSide ? value : 0;
}

bool ParseSize(std::string_view text, HostOptions& options) {
  // Splits at the first x: in 640x480x2 the height text is 480x2, which is refused for its second
  // x.
  const size_t x = text.find('x');
  if (x == std::string_view::npos) return false;
  const int width = ParseSide(text.substr(0, x));
  const int height = ParseSide(text.substr(x + 1));
  // A side that failed to parse is 0 and so falls below the minimum too; options stays untouched
  // on failure.
  if (width < kSmallestWindowWidth || height < kSmallestWindowHeight) return false;
  options.width = width;
  options.height = height;
  return true;
}

HostOptions Bad(std::string error) {
  HostOptions bad;
  bad.action = HostOptions::Action::kBad;
  bad.error = std::move(error);
  return bad;
}

}  // namespace

HostOptions ParseHostOptions(int argc, const char* const* argv) {
  HostOptions options;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg.substr(0, 2) != "--") break;
    if (arg == "--help") {
      options.action = HostOptions::Action::kHelp;
      return options;
    }
    if (arg == "--version") {
      options.action = HostOptions::Action::kVersion;
      return options;
    }
    if (arg == "--fullscreen") {
      options.fullscreen = true;
      continue;
    }
    if (arg == "--size" || arg.substr(0, 7) == "--size=") {
      std::string_view value;
      if (arg == "--size") {
        if (i + 1 >= argc) return Bad("--size wants a size such as 1280x960");
        // The next argument is taken as the value whatever it looks like, so --size --help is a
        // bad size.
        value = argv[++i];
      } else {
        value = arg.substr(7);
      }
      if (!ParseSize(value, options)) {
        return Bad("--size " + std::string(value) + ": not a size from " +
                   std::to_string(kSmallestWindowWidth) + "x" +
                   std::to_string(kSmallestWindowHeight) + " to " +
                   std::to_string(kLargestWindowSide) + "x" + std::to_string(kLargestWindowSide));
      }
      continue;
    }
    return Bad("unknown option " + std::string(arg) + " (novaris --help lists the options)");
  }
  // For novaris --fullscreen -- /# this is 3, the index of /#; with nothing left for the intro it
  // equals argc.
  options.introFirst = i;
  return options;
}
