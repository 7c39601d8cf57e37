#include "hosts/virtual/virtual.h"

#include <algorithm>

#include "platform/host.h"
#include "platform/host_hooks.h"

namespace {

const VirtualRun* current = nullptr;
std::vector<VirtualKey> keys;  // sorted by frame, stable
size_t nextKey = 0;
uint32_t framesDone = 0;
uint64_t waitedNanos = 0;  // time spent in waits, on top of the frames
uint64_t soundFrames = 0;  // the card's sample clock, in frames, since the run began

uint64_t FramesToNanos(uint64_t frames) {
  // frames at the VGA's refresh, in whole nanoseconds: exact integer
  // arithmetic.
  return frames * 1000000000000ull / kVgaFramesPerKilosecond;
}

// Brings the card's sample clock up to the virtual time: the music's
// ticks and the card's timers run on it, so they stay in step with the
// frames whatever the host's speed.
void AdvanceTime() {
  const uint64_t due = VirtualNanos() * kMusicSampleRate / 1000000000ull;
  static int16_t sound[2 * 4096];
  while (soundFrames < due) {
    size_t frames = static_cast<size_t>(std::min<uint64_t>(due - soundFrames, 4096));
    if (current->onSound) {
      MusicRender(sound, frames);
      current->onSound(sound, frames);
    } else {
      MusicAdvance(frames);
    }
    soundFrames += frames;
  }
}

// Puts into the port every key event due by the start of the given frame.
void ApplyKeysUpTo(uint32_t frame) {
  while (nextKey < keys.size() && keys[nextKey].frame <= frame) {
    MachineSetKeyboardPort(keys[nextKey].code);
    ++nextKey;
  }
}

}  // namespace

uint32_t VirtualFramesDone() { return framesDone; }

uint64_t VirtualNanos() { return FramesToNanos(framesDone) + waitedNanos; }

void SetVideoMode(uint8_t mode) {
  if (mode == kTextMode && machineVideoMode == kGraphicsMode && current->onTextMode) {
    current->onTextMode(framesDone + 1);
  }
  MachineSetMode(mode);
}

void BiosWait(uint32_t microseconds) {
  waitedNanos += static_cast<uint64_t>(microseconds) * 1000u;
  AdvanceTime();
}

void FrameDone() {
  ++framesDone;
  if (current->onFrame) current->onFrame(framesDone);
  AdvanceTime();
  if (current->stopAfterFrame != 0 && framesDone >= current->stopAfterFrame) EndProgram(0);
  ApplyKeysUpTo(framesDone + 1);
}

// The run's own start, once the machine is in its power-on state.
void PrepareRun() {
  FmCardSetPresent(current->card);
  MachineSetKeyboardPort(current->portInit);
  machineAllocationFails = current->refuseAllocation;
  ApplyKeysUpTo(1);
}

int RunVirtual(const VirtualRun& run, int argc, char** argv) {
  current = &run;
  keys = run.keys;
  std::stable_sort(keys.begin(), keys.end(),
                   [](const VirtualKey& a, const VirtualKey& b) { return a.frame < b.frame; });
  nextKey = 0;
  framesDone = 0;
  waitedNanos = 0;
  soundFrames = 0;
  const int code = RunMachine(argc, argv, PrepareRun);
  current = nullptr;
  return code;
}
