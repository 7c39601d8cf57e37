/*
 * Splits the command line in two: options up to the first argument that is not one set the mode,
 * and the rest is collected as an argument vector for the intro.
 */
#include "hosts/terminal/options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

constexpr char kUsage[] =
    "usage: novaris-term [--mode symbols|sixels|kitty] [--] [INTRO ARGUMENTS]\n"
    "The intro in the terminal: kitty graphics, sixels or character symbols,\n"
    "whichever the terminal supports best unless --mode chooses. Esc ends it.\n";

[[noreturn]] void BadOption(const char* message, std::string_view argument) {
  // The length is passed along because a string_view need not end in a null byte.
  std::fprintf(stderr, "novaris-term: %s: %.*s\n%s", message, static_cast<int>(argument.size()),
               argument.data(), kUsage);
  std::exit(2);
}

}  // namespace

TermOptions ParseTermOptions(int argc, char** argv) {
  TermOptions options;
  options.introArgs.push_back(argc > 0 ? argv[0] : const_cast<char*>("novaris-term"));
  int i = 1;
  for (; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") {
      // Steps over "--" itself, so that the intro does not get it.
      ++i;
      break;
    }
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    }
    if (arg == "--version") {
      std::printf("novaris-term %s\n", NOVARIS_VERSION);
      std::exit(0);
    }
    std::string_view value;
    if (arg == "--mode") {
      if (i + 1 >= argc) BadOption("--mode needs a mode", arg);
      value = argv[++i];
    } else if (arg.substr(0, 7) == "--mode=") {
      value = arg.substr(7);
    } else if (arg.substr(0, 2) == "--") {
      BadOption("unknown option", arg);
    } else {
      break;
    }
    // When --mode is given more than once, the last one wins.
    if (!ParseMode(value, options.mode)) BadOption("unknown mode", value);
    options.modeGiven = true;
  }
  for (; i < argc; ++i) options.introArgs.push_back(argv[i]);
  // Ends the vector as argv ends; main takes this entry off its count.
  options.introArgs.push_back(nullptr);
  return options;
}
