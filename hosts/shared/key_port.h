// The keyboard port of a host that takes key events from the outside world,
// keeping the key rule of platform/host.h.
//
// Events come in whenever the outside world sends them (Push); the port
// changes only where the intro may read it next (Deliver, at the end of
// FrameDone and of BiosWait). There the port takes the newest event since
// the delivery before, as a PC's port holds the last byte its keyboard
// sent. One exception keeps every tap: when the newest event is a release
// whose press also came since the intro last read the port (a tap quicker
// than a frame, a batch of events after a stall, a tap inside the card
// search, whose waits no read follows), the port shows the press, and the
// release at the first delivery after the intro has read it, unless a newer
// event has come by then. Nothing else waits, so a key held after a burst
// of taps is in the port at the first delivery after its press.
//
// Esc latched (the window closed, a stop signal) puts 1 in the port for
// good: nothing after it reaches the port, so the intro leaves through its
// usual exit.
#pragma once

#include <bitset>
#include <cstdint>

class KeyPort {
 public:
  // A scan code for the port: a press, or a release (bit 7 set); 0 is not
  // a key and is ignored.
  void Push(uint8_t scanCode);

  // Esc for good, at once.
  void LatchEsc();
  bool EscLatched() const { return escLatched_; }

  // Just before the intro may read the port again (in FrameDone and at the
  // end of a BiosWait): the port takes its value by the rule above.
  void Deliver();

 private:
  uint8_t newest_ = 0;              // the newest event since the last delivery; 0: none
  uint8_t releaseNext_ = 0;         // a tap's release, for the next delivery
  std::bitset<128> pressedSince_;   // keys pressed since the last delivery
  std::bitset<128> pressedBefore_;  // those before it, until the intro reads the port
  bool escLatched_ = false;
};
