/*
 * Runs the intro on a freshly reset machine and turns its end, by return, ProgramEnd or standard
 * exception, into an exit code.
 */
#include <cstdio>
#include <exception>
#include <new>

#include "driver/intro.h"
#include "machine/machine.h"
#include "platform/host.h"

int RunMachine(int argc, char** argv, void (*onReset)()) {
  int code = 0;
  try {
    MachineReset();
    MusicReset();
    // Called after both resets, so they cannot undo what the host sets here.
    if (onReset != nullptr) onReset();
    RunIntro(argc, argv);
  } catch (const ProgramEnd& end) {
    code = end.code;
  } catch (const std::bad_alloc&) {
    // This handler must precede the one for std::exception, its base class, which would otherwise
    // catch it.
    std::fputs("novaris: out of memory\n", stderr);
    code = 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "novaris: %s\n", error.what());
    code = 1;
  }
  // Whichever way the run ended, no song outlives it.
  MusicStop();
  return code;
}
