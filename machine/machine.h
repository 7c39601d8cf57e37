// The emulated PC that every host shares: display memory, the palette DAC,
// the keyboard controller's data port, the dispatch of port I/O, standard
// output and the intro's allocation. A host decides only how the machine
// meets the outside world (platform/host.h): where frames are shown, where
// key events come from and how time passes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "machine/display_record.h"
#include "platform/platform.h"

// Thrown by EndProgram; RunMachine catches it, cleans up and returns the
// code, so that every way out runs the same clean-up.
struct ProgramEnd {
  int code;
};

extern uint8_t machineVideo[kScreenBytes];
extern uint8_t machinePalette[kPaletteBytes];  // 6-bit components, entry 0 red first
extern uint8_t machineKeyboardPort;            // the last scan code the keyboard sent
extern uint8_t machineVideoMode;               // 0 until the intro switches the mode
extern bool machineAllocationFails;            // lets a test refuse the allocation

// The value the keyboard port holds before the first key event: the release
// of Enter, as just after a command line started the program.
inline constexpr uint8_t kKeyboardPortAtStart = 0x9C;

// Puts the whole machine back into its power-on state and releases the
// intro's allocation.
void MachineReset();

// Clears the display to colour 0 and records the new mode.
void MachineSetMode(uint8_t mode);

// The display and the palette as they stand now.
void MachineRecordDisplay(DisplayRecord* record);

// A palette component as an 8-bit intensity: the DAC's 6 bits widened so
// that 0 stays 0 and 63 becomes 255.
inline uint8_t DacTo8Bit(uint8_t component) {
  return static_cast<uint8_t>((component << 2) | (component >> 4));
}
