/*
 * Holds scan codes in a small array, oldest first, until the host passes them to the keyboard
 * port.
 */
#include "hosts/shared/key_port.h"

#include <algorithm>

#include "platform/host.h"

namespace {
constexpr uint8_t kEscMakeCode = 0x01;
}  // namespace

void KeyPort::Push(uint8_t scanCode) {
  // After LatchEsc the queue stays empty, so neither delivery method can overwrite the Esc in the
  // port.
  if (escLatched_ || scanCode == 0 || length_ == kQueueSize) return;
  queue_[length_++] = scanCode;
}

void KeyPort::LatchEsc() {
  escLatched_ = true;
  length_ = 0;
  MachineSetKeyboardPort(kEscMakeCode);
}

void KeyPort::DeliverOne() {
  if (length_ == 0) return;
  MachineSetKeyboardPort(queue_[0]);
  std::copy(queue_ + 1, queue_ + length_, queue_);
  --length_;
}

void KeyPort::DeliverAll() {
  if (length_ == 0) return;
  // Each in turn held the port; the newest is what stays.
  MachineSetKeyboardPort(queue_[length_ - 1]);
  length_ = 0;
}
