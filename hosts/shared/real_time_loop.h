// The loop of a host that shows the intro in real time: BiosWait and
// FrameDone of platform/host.h, written once. It keeps the frame clock
// (frame_clock.h), decides which frames are shown, waits to each deadline,
// lets key events into the port at each of the intro's reads (key_port.h)
// and writes the timing stamps. A host supplies only how it reads its
// clock, how it shows the display and how it waits.
//
// Behind its schedule (after a stall) the loop computes frames without
// showing them, until one is done before the next is due: the display shows
// the newest whole frame. Even a host that never catches up shows a frame
// every kLongestUnshownNs.
//
// Timing stamps (for the benchmarks and tests, with NOVARIS_STAMPS set),
// one line each on the stream given, times on the host's clock:
//   novaris-stamp frame N NANOSECONDS SHOWN   after frame N is done
#pragma once

#include <cstdint>
#include <cstdio>

#include "hosts/shared/frame_clock.h"
#include "hosts/shared/key_port.h"

struct RealTimeHost {
  // The steady clock, in nanoseconds (steady_clock.h's NowNs for a real
  // host).
  int64_t (*nowNs)();
  // Shows display memory and the palette as they stand now; `frames` is
  // the count of frames done so far.
  void (*present)(uint32_t frames);
  // Lets time pass until the deadline on that clock, pushing the key
  // events that come meanwhile into the port and latching Esc when asked
  // to end from outside. It may end the run (EndProgram). Returns how long
  // the user held the run paused meanwhile (0 for a host without a pause):
  // the loop then moves the deadline and every one after it that much
  // later and waits again, so that a pause stops the run's time.
  int64_t (*waitUntil)(int64_t deadlineNs);
  // A host whose `present` only hands the frame on to a writer that takes
  // the newest when it is ready (the terminal) is given every frame, late
  // or not.
  bool presentsLateFrames = false;
};

class RealTimeLoop {
 public:
  static constexpr int64_t kLongestUnshownNs = 4 * FrameClock::kPeriodNs;

  RealTimeLoop(const RealTimeHost& host, KeyPort* keys) : host_(host), keys_(keys) {}

  // Timing stamps to `stream` from now on; null: none.
  void StampTo(std::FILE* stream) { stamps_ = stream; }
  std::FILE* Stamps() const { return stamps_; }

  // BiosWait: the display goes on showing what stands in its memory (and
  // showing it is part of the time waited), then the key events that came
  // meanwhile reach the port.
  void Wait(uint32_t microseconds);

  // FrameDone: shows the frame unless behind the schedule, waits until the
  // next frame is due, then lets the key events into the port.
  void FrameDone();

  uint32_t FramesDone() const { return framesDone_; }

 private:
  // Waits until `deadlineNs`, moved later by every pause on the way.
  void WaitTo(int64_t deadlineNs);

  RealTimeHost host_;
  KeyPort* keys_;
  std::FILE* stamps_ = nullptr;
  FrameClock clock_;
  int64_t lastShownNs_ = 0;
  uint32_t framesDone_ = 0;
};

// Whether the timing stamps are asked for (NOVARIS_STAMPS set).
bool TimingStampsAsked();
