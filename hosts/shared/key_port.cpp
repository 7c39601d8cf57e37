#include "hosts/shared/key_port.h"

#include "platform/host.h"

namespace {
constexpr uint8_t kEscMakeCode = 0x01;
constexpr uint8_t kReleaseBit = 0x80;
}  // namespace

void KeyPort::Push(uint8_t scanCode) {
  if (escLatched_ || scanCode == 0) return;
  newest_ = scanCode;
  releaseNext_ = 0;  // a newer event is there to be seen
  if ((scanCode & kReleaseBit) == 0) pressedSince_.set(scanCode);
}

void KeyPort::LatchEsc() {
  escLatched_ = true;
  newest_ = 0;
  releaseNext_ = 0;
  MachineSetKeyboardPort(kEscMakeCode);
}

void KeyPort::Deliver() {
  // Whether the intro has read what the port shows: the presses before
  // the last delivery are then behind a read; if not (the card search's
  // waits, which no read follows), they still count as unread.
  const bool read = MachineKeyboardPortRead();
  if (!read) pressedSince_ |= pressedBefore_;
  if (newest_ != 0) {
    const uint8_t key = newest_ & static_cast<uint8_t>(~kReleaseBit);
    const bool tapped = (newest_ & kReleaseBit) != 0 && pressedSince_.test(key);
    // A tap since the last read: its press now, its release once read.
    MachineSetKeyboardPort(tapped ? key : newest_);
    releaseNext_ = tapped ? newest_ : 0;
    newest_ = 0;
  } else if (releaseNext_ != 0 && read) {
    MachineSetKeyboardPort(releaseNext_);
    releaseNext_ = 0;
  }
  pressedBefore_ = pressedSince_;
  pressedSince_.reset();
}
