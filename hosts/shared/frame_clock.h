// The frame clock of a host that shows the intro in real time: one frame per
// refresh of the VGA (kVgaRefreshHz), as absolute deadlines on a steady
// clock.
//
// Frame n is due exactly n * 1000 / kVgaFramesPerKilosecond s after the
// clock's start, so the deadlines never drift; every kVgaFramesPerKilosecond
// frames (1000 s) the start moves on by 1000 s, which keeps the arithmetic
// small. A frame finished late keeps the schedule: the frames after it are
// due at their own deadlines, which may already have passed, so the host
// computes them at once (and shows only the newest) until it is back on
// time. Only a frame finished more than
// kRestartAfterNs late (the process was stopped or suspended) restarts the
// clock, rather than racing through every missed frame.
//
// Times are nanoseconds on any steady clock the host has.
#pragma once

#include <cstdint>

#include "platform/display_record.h"

class FrameClock {
 public:
  static constexpr int64_t kFramesPerEpoch = kVgaFramesPerKilosecond;
  static constexpr int64_t kEpochNs = 1'000'000'000'000;  // 1000 s
  static constexpr int64_t kPeriodNs = kEpochNs / kFramesPerEpoch;
  // Half a second: longer than any stall of a busy machine, shorter than a
  // stop anyone would want to see raced through afterwards.
  static constexpr int64_t kRestartAfterNs = 500'000'000;

  // The deadline of the next frame, asked when the one before is finished
  // at `nowNs`. The first call starts the clock: that frame is due at once.
  // The deadline is in the past when the host is behind its schedule.
  int64_t NextDeadline(int64_t nowNs);

  // Moves every deadline to come `ns` later: the time a pause held the
  // run counts as if it had not passed.
  void Delay(int64_t ns) { startNs_ += ns; }

 private:
  bool started_ = false;
  int64_t startNs_ = 0;
  int64_t frames_ = 0;  // frames since startNs_, below kFramesPerEpoch
};
