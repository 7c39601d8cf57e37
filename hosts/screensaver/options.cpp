/*
 * Collects the options in one pass and only then settles on a window, so their order does not
 * matter: an explicit id beats the environment's value, which beats the root window. The first
 * problem met is returned at once as text.
 */
#include "hosts/screensaver/options.h"

#include <cerrno>
#include <cstdlib>

namespace {

// A window id: decimal, or hexadecimal after 0x; never 0.
bool ParseWindow(const char* text, unsigned long* window) {
  // strtoul accepts a minus sign and wraps the number round, so a leading one is refused first.
  if (text == nullptr || *text == '\0' || *text == '-') return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 0);
  // The end check refuses trailing text, as in 12x; refusing 0 lets the caller keep 0 for "no id
  // given".
  if (errno != 0 || *end != '\0' || value == 0 || value > 0xFFFFFFFFul) return false;
  *window = value;
  return true;
}

}  // namespace

std::string ParseSaverOptions(int argc, char** argv, const char* saverWindow,
                              SaverOptions* options) {
  *options = SaverOptions();
  bool root = false;
  unsigned long given = 0;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Drops one dash so that both spellings compare alike; a bare -- stays whole and is reported
    // as unknown.
    if (arg.size() > 2 && arg[0] == '-' && arg[1] == '-') arg.erase(0, 1);
    if (arg == "-root") {
      root = true;
    } else if (arg == "-window-id") {
      if (i + 1 >= argc || !ParseWindow(argv[i + 1], &given)) {
        return "--window-id needs a window id, such as 0x1e00007";
      }
      ++i;
    } else if (arg == "-sound") {
      options->sound = true;
    } else if (arg == "-help" || arg == "-h") {
      options->help = true;
    } else if (arg == "-version") {
      options->version = true;
    } else {
      return "unknown option " + std::string(argv[i]);
    }
  }
  if (given != 0) {
    options->window = given;
  } else if (saverWindow != nullptr && *saverWindow != '\0') {
    if (!ParseWindow(saverWindow, &options->window)) {
      return "XSCREENSAVER_WINDOW is not a window id: " + std::string(saverWindow);
    }
  } else if (root) {
    options->root = true;
  } else if (!options->help && !options->version) {
    return "no window to draw into: give --root or --window-id ID (xscreensaver sets "
           "XSCREENSAVER_WINDOW); the screensaver opens no window of its own";
  }
  return {};
}
