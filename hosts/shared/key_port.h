// The keyboard port of a host that takes key events from the outside world,
// keeping the key rule of platform/host.h.
//
// The intro reads the port once a frame, so between frames one event enters
// the port and stays there for the next frame's read: events that come
// meanwhile wait in a queue, and a press and release quicker than a frame
// are both seen. The intro does not read the port during a wait, so at the
// end of one every waiting event enters in order: the port holds the newest,
// as a PC's port holds the last byte its keyboard sent, and a press and
// release inside the wait leave the release there. When more events come
// than fit, the newest are dropped, as a keyboard's own buffer does. Esc
// latched (the window closed, a stop signal) puts 1 in the port for good:
// nothing after it reaches the port, so the intro leaves through its usual
// exit.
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

  // In FrameDone, just before the next frame: the oldest waiting scan code
  // enters the port, if any.
  void DeliverOne();

  // At the end of a BiosWait: every waiting scan code enters the port in
  // order, and none is left waiting.
  void DeliverAll();

  int Waiting() const { return length_; }

 private:
  uint8_t queue_[kQueueSize] = {};
  int length_ = 0;
  bool escLatched_ = false;
};
