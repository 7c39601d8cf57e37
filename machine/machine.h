// The emulated PC that every host shares: display memory, the palette DAC,
// the keyboard controller's data port, the dispatch of port I/O, standard
// output and the intro's allocation. What a host sees of it is in
// platform/host.h; this adds what only the machine's own run uses.
#pragma once

#include "platform/host.h"
#include "platform/host_hooks.h"

// The display: 320 x 200 palette indices and 256 entries of 6-bit red,
// green and blue. Only the intro writes them; a host reads them as one
// record (MachineRecordDisplay).
extern uint8_t machineVideo[kScreenBytes];
extern uint8_t machinePalette[kPaletteBytes];

// Thrown by EndProgram; RunMachine catches it, cleans up and returns the
// code, so that every way out runs the same clean-up.
struct ProgramEnd {
  int code;
};

// Puts the whole machine back into its power-on state and releases the
// intro's allocation.
void MachineReset();
