// The virtual backend: the intro on a memory display with a scripted
// keyboard and a virtual clock. Runs as fast as the machine allows and
// gives the same bytes on every run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/host.h"

struct VirtualKey {
  uint32_t frame;  // the port holds code from the start of this frame on
  uint8_t code;
};

struct VirtualRun {
  std::vector<VirtualKey> keys;  // for one frame, the last given wins
  uint8_t portInit = kKeyboardPortAtStart;
  // 0: no limit. Read at the end of each frame, after onFrame and the
  // frame's sound, so onFrame may set it to end the run with that frame.
  uint32_t stopAfterFrame = 0;
  bool card = true;               // whether an FM card answers
  bool refuseAllocation = false;  // the intro's allocation fails
  // The end of frame k (counted from 1; one frame per VGA refresh of
  // virtual time): the display and palette stand complete, as
  // MachineRecordDisplay gives them.
  std::function<void(uint32_t frame)> onFrame;
  // The switch to text mode in frame k, just before it clears the display.
  std::function<void(uint32_t frame)> onTextMode;
  // The card's sound as virtual time passes: interleaved stereo frames at
  // kMusicSampleRate. Without it the card's time passes just the same, only
  // no sound is synthesized.
  std::function<void(const int16_t* stereo, size_t frames)> onSound;
};

// Runs the intro once on a freshly reset machine; returns its exit code.
int RunVirtual(const VirtualRun& run, int argc, char** argv);

// The number of frames completed so far in the current run.
uint32_t VirtualFramesDone();

// Virtual time since the run began, in nanoseconds.
uint64_t VirtualNanos();
