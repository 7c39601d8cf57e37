// The frame clock of a host that shows the intro in real time: one frame per
// refresh of the VGA's 70.086 Hz, as absolute deadlines on a steady clock.
//
// Frame n is due exactly n * 1000 / 70086 s after the clock's start, so the
// deadlines never drift; every 70,086 frames (1000 s) the start moves on by
// 1000 s, which keeps the arithmetic small. A frame finished up to one
// period late is followed by the next at its own deadline, catching up; one
// finished later than that (the process was stopped, the machine stalled)
// restarts the clock, rather than racing through the missed frames.
//
// Times are nanoseconds on any steady clock the host has.
#pragma once

#include <cstdint>

class FrameClock {
 public:
  static constexpr int64_t kFramesPerEpoch = 70086;
  static constexpr int64_t kEpochNs = 1'000'000'000'000;  // 1000 s
  static constexpr int64_t kPeriodNs = kEpochNs / kFramesPerEpoch;

  // The deadline of the next frame, asked when the one before is finished
  // at `nowNs`. The first call starts the clock: that frame is due at once.
  int64_t NextDeadline(int64_t nowNs);

  // Forgets the schedule: the next call starts the clock afresh.
  void Restart() { started_ = false; }

 private:
  bool started_ = false;
  int64_t startNs_ = 0;
  int64_t frames_ = 0;  // frames since startNs_, below kFramesPerEpoch
};
