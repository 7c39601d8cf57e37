/*
 * Decides whether this process should become novaris-term and, if so, replaces it through execv,
 * passing on the arguments after argv[0]. NOVARIS_HOST is looked at first; otherwise a display
 * setting, or standard input and output both not being terminals, makes it return. A successful
 * execv never comes back, so a return leaves the caller running as before.
 */
#include "hosts/window/terminal_handover.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

// novaris-term in the folder this program was started from (installed), or
// in its own folder beside it (the build tree).
std::string TerminalProgram() {
  char self[PATH_MAX];
  // readlink writes no terminating zero, so the string is built from the returned length.
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return {};
  std::string path(self, static_cast<size_t>(length));
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  // Keeps the slash, so /usr/bin/novaris gives /usr/bin/ and the names are appended directly.
  path.resize(slash + 1);
  for (const char* name : {"novaris-term", "../terminal/novaris-term"}) {
    const std::string program = path + name;
    if (access(program.c_str(), X_OK) == 0) return program;
  }
  return {};
}

}  // namespace

void HandOverToTerminalIfNoDisplay(char** argv) {
  const char* host = std::getenv("NOVARIS_HOST");
  const std::string_view chosen = host != nullptr ? host : "";
  if (chosen == "window") return;
  const bool forced = chosen == "terminal";
  if (!forced) {
    if (Set("DISPLAY") || Set("WAYLAND_DISPLAY") || Set("SDL_VIDEODRIVER")) return;
    if (!isatty(STDIN_FILENO) && !isatty(STDOUT_FILENO)) return;
  }
  const std::string program = TerminalProgram();
  if (program.empty()) {
    if (forced)
      std::fputs("novaris: NOVARIS_HOST=terminal, but novaris-term is not beside novaris\n",
                 stderr);
    return;
  }
  if (!forced) std::fputs("novaris: no display; running in the terminal (novaris-term)\n", stderr);
  argv[0] = const_cast<char*>(program.c_str());
  execv(program.c_str(), argv);
  // Reached only when execv failed.
  std::fprintf(stderr, "novaris: cannot run %s: %s\n", program.c_str(), std::strerror(errno));
  if (forced) std::exit(1);
}
