// What a host supplies. The intro and the emulated PC beneath it (machine/)
// are the same on every host; a host decides only how that PC meets the
// outside world, by defining these functions of platform.h:
//
//   SetVideoMode(mode)   switch the display (call MachineSetMode) and show
//                        or hide it: a window, a canvas, nothing at all
//   BiosWait(us)         let that much time pass, showing the display as
//                        it stands, and keep the card's clock fed
//   FrameDone()          show the frame that display memory now holds and
//                        pace the next one
//
// and a main() that sets up its outside world and calls RunMachine
// (machine/run.h), which resets the machine, runs the intro, and returns
// the program's exit code once the intro has ended, its music stopped.
//
// How the end unwinds: the intro ends by calling EndProgram, which never
// returns. The machine defines it as a throw of ProgramEnd that RunMachine
// catches, so the stack of the intro unwinds back to the host's main and
// every way out (Esc, the end of a line, a failed allocation, a host's own
// failure) runs the same clean-up there. A host function may end the run
// the same way, by calling EndProgram with the exit code it wants.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/music.h"
#include "platform/platform.h"

// A host may call:

// Lets `watcher` see the bytes of every write to standard output, just
// before they go out (they go out all the same); null: nobody watches. Kept
// across a machine reset.
void MachineWatchStdout(void (*watcher)(const uint8_t* bytes, size_t count));
