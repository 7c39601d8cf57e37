#include "hosts/shared/frame_clock.h"

int64_t FrameClock::NextDeadline(int64_t nowNs) {
  if (!started_) {
    started_ = true;
    startNs_ = nowNs;
    frames_ = 0;
  }
  if (++frames_ == kFramesPerEpoch) {
    startNs_ += kEpochNs;
    frames_ = 0;
  }
  int64_t due = startNs_ + frames_ * kEpochNs / kFramesPerEpoch;
  if (nowNs - due > kPeriodNs) {
    startNs_ = nowNs;
    frames_ = 0;
    due = nowNs;
  }
  return due;
}
