#include "hosts/shared/frame_clock.h"

int64_t FrameClock::NextDeadline(int64_t nowNs) {
  if (!started_) {
    started_ = true;
    startNs_ = nowNs;
    frames_ = 0;
  }
  // The frame just finished was due one frame before the next one.
  const int64_t finishedDue = startNs_ + frames_ * kEpochNs / kFramesPerEpoch;
  if (nowNs - finishedDue > kRestartAfterNs) {
    startNs_ = nowNs;
    frames_ = 0;
  }
  if (++frames_ == kFramesPerEpoch) {
    startNs_ += kEpochNs;
    frames_ = 0;
  }
  return startNs_ + frames_ * kEpochNs / kFramesPerEpoch;
}
