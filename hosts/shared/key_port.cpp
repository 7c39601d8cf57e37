#include "hosts/shared/key_port.h"

#include <algorithm>

#include "machine/machine.h"

namespace {
constexpr uint8_t kEscMakeCode = 0x01;
}  // namespace

void KeyPort::Push(uint8_t scanCode) {
  if (escLatched_ || scanCode == 0 || length_ == kQueueSize) return;
  queue_[length_++] = scanCode;
}

void KeyPort::LatchEsc() {
  escLatched_ = true;
  length_ = 0;
  machineKeyboardPort = kEscMakeCode;
}

void KeyPort::Deliver() {
  if (length_ == 0) return;
  machineKeyboardPort = queue_[0];
  std::copy(queue_ + 1, queue_ + length_, queue_);
  --length_;
}
