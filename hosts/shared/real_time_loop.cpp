/*
 * Paces the intro: Wait and FrameDone each fix a deadline before presenting, hold in WaitTo until
 * it passes, and only then call Deliver, so that keys pushed during the wait can reach the port.
 */
#include "hosts/shared/real_time_loop.h"

#include <cstdlib>

void RealTimeLoop::Wait(uint32_t microseconds) {
  const int64_t until = host_.nowNs() + int64_t{microseconds} * 1000;
  host_.present(framesDone_);
  WaitTo(until);
  keys_->Deliver();
}

void RealTimeLoop::FrameDone() {
  const int64_t finished = host_.nowNs();
  const int64_t due = clock_.NextDeadline(finished);
  ++framesDone_;
  const bool show = due > finished || finished - lastShownNs_ >= kLongestUnshownNs;
  if (show || host_.presentsLateFrames) host_.present(framesDone_);
  // A late frame presented just because of presentsLateFrames is stamped 0 and does not restart
  // the kLongestUnshownNs count.
  if (show) lastShownNs_ = finished;
  if (stamps_ != nullptr) {
    std::fprintf(stamps_, "novaris-stamp frame %u %lld %d\n", framesDone_,
                 static_cast<long long>(host_.nowNs()), show ? 1 : 0);
  }
  WaitTo(due);
  keys_->Deliver();
}

void RealTimeLoop::WaitTo(int64_t deadlineNs) {
  for (;;) {
    const int64_t held = host_.waitUntil(deadlineNs);
    if (held <= 0) return;
    deadlineNs += held;
    clock_.Delay(held);
  }
}

bool TimingStampsAsked() { return std::getenv("NOVARIS_STAMPS") != nullptr; }
