// What a recording keeps of the run (--from): the frames from the first
// one asked for, the sound from that frame's first sample, and times
// counted from there. The intro itself always runs from its first frame.
#pragma once

#include <cstddef>
#include <cstdint>

#include "capture/output.h"

class RecordingSpan {
 public:
  explicit RecordingSpan(uint32_t fromFrame);

  // At the end of `frame`, with the virtual time then: the frame before the
  // first one recorded starts the recording. True when it did.
  bool FrameEnded(uint32_t frame, uint64_t nanos);
  bool started() const { return started_; }
  bool Records(uint32_t frame) const { return started_ && frame >= start_.frame; }
  const RecordingStart& start() const { return start_; }
  // A picture time of the run as the recording counts it.
  int64_t Tick(int64_t runTick) const { return runTick - baseTick_; }

  // Of the next `frames` of sound, how many come before the recording
  // (all of them until it starts). Keeps the run's sample clock.
  size_t SoundToSkip(size_t frames);

 private:
  RecordingStart start_;
  bool started_;
  int64_t baseTick_ = 0;
  uint64_t soundClock_ = 0;  // the run's sound so far, in frames
};
