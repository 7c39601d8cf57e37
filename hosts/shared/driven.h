// A host that is called once a frame (a libretro frontend's retro_run, a
// screensaver's loop) rather than owning the loop: the intro runs on a stack
// of its own, and each DrivenRunFrame runs it up to the next frame the
// display shows, then hands control back.
//
// The rules a driven host keeps, on top of those of platform/host.h:
//
// - One run for each load of the program (or of the library holding it):
//   the intro's own globals start as they do when a program is loaded only
//   once, so a second DrivenStart is refused. DrivenStart puts the machine
//   into its power-on state (RunMachine, on the intro's stack); nothing of
//   the intro runs until the first DrivenRunFrame.
// - Time is the display's: each DrivenRunFrame is one frame of the VGA's
//   refresh (1/70.086 s). A frame the intro finishes (FrameDone) is one
//   step; a wait (BiosWait) is shown as as many steps as whole frames of it
//   have passed, each showing the display as it stands, and a wait shorter
//   than what is left of a frame takes no step of its own. The card's
//   sample clock follows the same time exactly as the virtual host's does,
//   so a driven run's frames and sound are the capture's.
// - When DrivenRunFrame returns kFrame the display is complete:
//   MachineRecordDisplay gives the frame (in kGraphicsMode), or the display
//   is in kTextMode. The card's sound made during the step is
//   in DrivenSound.
// - Keys go in between steps (DrivenPushKey, DrivenLatchEsc); they enter
//   the port by KeyPort's rule (hosts/shared/key_port.h), delivered when
//   the intro resumes after a frame and at the end of a wait.
// - The end comes out as a status, never as an exception: the intro's
//   EndProgram throws on the intro's own stack, RunMachine catches it
//   there, and DrivenRunFrame returns kEnded with DrivenExitCode(). So a
//   host may call these from a C callback.
// - DrivenStop ends a run before its end (the frontend unloads the core,
//   the screensaver gets SIGTERM): the intro's stack is resumed once with
//   the end thrown from its waiting point, so that it unwinds through
//   RunMachine's clean-up like every other way out.
//
// The intro's stack is a ucontext one (glibc's makecontext/swapcontext),
// which needs no library beyond the C library: a switch there and back
// costs about 0.35 us, some 2 % of the intro's own work in a frame, where
// handing over to a thread and back costs 7 us of processor time and 20 us
// or more of waiting (bench/driven_switch.cpp). The web page has no such
// stacks (WebAssembly's own stack cannot be switched; emscripten's fibers
// are made with Asyncify), so its host keeps Asyncify's sleeps in BiosWait
// and FrameDone: the same mechanism, without a layer on top.
#pragma once

#include <cstddef>
#include <cstdint>

struct DrivenRun {
  bool card = true;   // whether an FM card answers
  bool sound = true;  // the card's sound is made and kept for DrivenSound;
                      // false: its time passes silently (MusicAdvance)
};

enum class DrivenStatus { kFrame, kEnded };

// Starts the run with this command line; false when one has been started
// before in this load or the intro's stack cannot be had.
bool DrivenStart(const DrivenRun& run, int argc, char** argv);

// Runs the intro up to the next frame shown; kEnded once it has ended
// (and on every call after that, until the next DrivenStart).
DrivenStatus DrivenRunFrame();

// The card's sound of the last DrivenRunFrame: interleaved stereo at
// kMusicSampleRate, `*frames` frames (empty without DrivenRun::sound). The
// call that returns kEnded has some too: the end of the last wait.
const int16_t* DrivenSound(size_t* frames);

// A scan code for the port, and Esc for good (KeyPort's rules).
void DrivenPushKey(uint8_t scanCode);
void DrivenLatchEsc();

// Ends a run that has not ended, its clean-up done; nothing when no run
// is going.
void DrivenStop();

bool DrivenRunning();
int DrivenExitCode();
// The steps taken so far in this run.
uint64_t DrivenFramesShown();
