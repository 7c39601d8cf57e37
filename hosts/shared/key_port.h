// The keyboard port of a host that takes key events from the outside world.
//
// The intro polls the port once a frame, so each event stays in the port
// for at least one frame: events that come meanwhile wait in a queue, and a
// press and release quicker than a frame are both seen. When more come than
// fit, the newest are dropped, as a keyboard's own buffer does. Esc latched
// (the window closed, a stop signal) puts 1 in the port for good: nothing
// after it reaches the port, so the intro leaves through its usual exit.
#pragma once

#include <cstdint>

class KeyPort {
 public:
  static constexpr int kQueueSize = 16;

  // Queues a scan code for the port; 0 is not a key and is ignored.
  void Push(uint8_t scanCode);

  // Esc for good, at once.
  void LatchEsc();
  bool EscLatched() const { return escLatched_; }

  // Puts the oldest waiting scan code into the port, if any: called just
  // before the intro runs again.
  void Deliver();

  int Waiting() const { return length_; }

 private:
  uint8_t queue_[kQueueSize] = {};
  int length_ = 0;
  bool escLatched_ = false;
};
