#include "machine/machine.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "machine/sound.h"
#include "platform/host.h"

uint8_t machineVideo[kScreenBytes];
uint8_t machinePalette[kPaletteBytes];
uint8_t machineVideoMode = 0;
bool machineAllocationFails = false;

namespace {

// The last scan code the keyboard sent.
uint8_t keyboardPort = kKeyboardPortAtStart;
// Whether the intro has read the port since it last changed.
bool keyboardPortRead = false;

// The DAC's write side: the entry selected by the index port and which of
// its three components the next data write sets.
uint8_t dacEntry = 0;
uint8_t dacComponent = 0;

void (*stdoutWatcher)(const uint8_t* bytes, size_t count) = nullptr;

// The intro's one allocation, held until the machine is reset or shut down.
void* block = nullptr;

}  // namespace

void MachineReset() {
  std::free(block);
  block = nullptr;
  std::memset(machineVideo, 0, sizeof machineVideo);
  std::memset(machinePalette, 0, sizeof machinePalette);
  keyboardPort = kKeyboardPortAtStart;
  keyboardPortRead = false;
  machineVideoMode = 0;
  machineAllocationFails = false;
  dacEntry = 0;
  dacComponent = 0;
}

void MachineSetMode(uint8_t mode) {
  std::memset(machineVideo, 0, sizeof machineVideo);
  machineVideoMode = mode;
}

void MachineSetKeyboardPort(uint8_t scanCode) {
  keyboardPort = scanCode;
  keyboardPortRead = false;
}

bool MachineKeyboardPortRead() { return keyboardPortRead; }

void MachineRecordDisplay(DisplayRecord* record) {
  std::memcpy(record->video, machineVideo, sizeof record->video);
  std::memcpy(record->palette, machinePalette, sizeof record->palette);
}

uint8_t* VideoMemory() { return machineVideo; }

void OutPort(uint16_t port, uint8_t value) {
  switch (port) {
    case kDacWriteIndexPort:
      dacEntry = value;
      dacComponent = 0;
      return;
    case kDacDataPort:
      machinePalette[dacEntry * 3 + dacComponent] = value & 0x3F;
      if (++dacComponent == 3) {
        dacComponent = 0;
        ++dacEntry;  // wraps from 255 to 0, as the DAC does
      }
      return;
    default:
      FmCardOut(port, value);
  }
}

uint8_t InPort(uint16_t port) {
  if (port == kKeyboardDataPort) {
    keyboardPortRead = true;
    return keyboardPort;
  }
  return FmCardIn(port);
}

void MachineWatchStdout(void (*watcher)(const uint8_t* bytes, size_t count)) {
  stdoutWatcher = watcher;
}

void WriteStdout(const void* bytes, size_t count) {
  auto* p = static_cast<const uint8_t*>(bytes);
  if (stdoutWatcher != nullptr) stdoutWatcher(p, count);
  while (count > 0) {
    // In pieces whose size every system's write() takes (Windows': unsigned).
    const auto piece = static_cast<unsigned>(std::min<size_t>(count, size_t{1} << 30));
    const auto n = ::write(STDOUT_FILENO, p, piece);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a full disk or a closed pipe: nothing to be done
    p += n;
    count -= static_cast<size_t>(n);
  }
}

void EndProgram(int code) { throw ProgramEnd{code}; }

void* AllocateBlock(size_t bytes) {
  if (machineAllocationFails) return nullptr;
  std::free(block);
  block = std::malloc(bytes);
  return block;
}
