// novaris-term's command line: its own options first, then the intro's.
#pragma once

#include <string>
#include <vector>

#include "hosts/terminal/capabilities.h"

struct TermOptions {
  bool modeGiven = false;
  OutputMode mode = OutputMode::kSymbols;
  std::vector<char*> introArgs;  // argv[0] and what follows the options
};

// Parses --mode MODE (or --mode=MODE), --help and --version; "--" ends the
// options, and so does the first argument that is not one. A bad option
// prints a message and the usage on stderr and exits with code 2.
TermOptions ParseTermOptions(int argc, char** argv);
