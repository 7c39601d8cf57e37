#include "machine/fm_card.h"

#include <adplug/nemuopl.h>

#include <cstring>

#include "machine/opl_registers.h"

namespace {

constexpr uint8_t kFloatingBus = 0xFF;

// Timer resolutions in card time units (kFmSampleRate units a microsecond).
constexpr uint64_t kTimer1Resolution = 80u * kFmSampleRate;
constexpr uint64_t kTimer2Resolution = 320u * kFmSampleRate;

}  // namespace

FmCard::FmCard() : chip_(std::make_unique<CNemuopl>(kFmSampleRate)) {
  timers_[0].resolution = kTimer1Resolution;
  timers_[1].resolution = kTimer2Resolution;
}

FmCard::~FmCard() = default;

void FmCard::SetPresent(bool present) {
  present_ = present;
  Reset();
}

void FmCard::SetBase(uint16_t base) {
  base_ = base;
  Reset();
}

void FmCard::Reset() {
  chip_->init();
  selected_ = 0;
  std::memset(registers_, 0, sizeof registers_);
  for (Timer& timer : timers_) {
    timer.preset = 0;
    timer.running = false;
    timer.masked = false;
    timer.flag = false;
  }
}

void FmCard::PowerOn() {
  Reset();
  clock_ = 0;
}

void FmCard::Out(uint16_t port, uint8_t value) {
  if (!present_) return;
  if (port == base_) {
    selected_ = value;
  } else if (port == static_cast<uint16_t>(base_ + 1)) {
    WriteRegister(selected_, value);
  }
}

uint8_t FmCard::In(uint16_t port) {
  if (!present_ || port != base_) return kFloatingBus;
  return Status();
}

void FmCard::WriteRegister(uint8_t reg, uint8_t value) {
  registers_[reg] = value;
  switch (reg) {
    case kOplTimer1:
      timers_[0].preset = value;
      break;
    case kOplTimer2:
      timers_[1].preset = value;
      break;
    case kOplTimerControl:
      WriteTimerControl(value);
      break;
    default:
      // The emulated chip has no timers: the card answers for registers 2-4
      // itself, and keeps them out of the chip's queue of pending writes,
      // where they would only delay the song's next writes.
      chip_->write(reg, value);
      break;
  }
  if (observer_) observer_(clock_, reg, value);
}

void FmCard::WriteTimerControl(uint8_t value) {
  AdvanceTimers();  // overflows up to now count under the old settings
  if (value & kOplIrqReset) {
    // Clears the flags; the other bits are ignored.
    for (Timer& timer : timers_) timer.flag = false;
    return;
  }
  const bool masks[2] = {(value & kOplMaskTimer1) != 0, (value & kOplMaskTimer2) != 0};
  const bool starts[2] = {(value & kOplStartTimer1) != 0, (value & kOplStartTimer2) != 0};
  for (int i = 0; i < 2; ++i) {
    Timer& timer = timers_[i];
    timer.masked = masks[i];
    if (timer.masked) timer.flag = false;
    if (starts[i] && !timer.running) {
      // Starting loads the counter from the preset.
      timer.nextOverflow = Now() + timer.Period();
    }
    timer.running = starts[i];
  }
}

void FmCard::AdvanceTimers() {
  const uint64_t now = Now();
  for (Timer& timer : timers_) {
    if (!timer.running || now < timer.nextOverflow) continue;
    if (!timer.masked) timer.flag = true;
    // The counter reloads from the preset at each overflow.
    const uint64_t period = timer.Period();
    timer.nextOverflow += ((now - timer.nextOverflow) / period + 1) * period;
  }
}

uint8_t FmCard::Status() {
  AdvanceTimers();
  uint8_t status = kOplStatusOpl2Bits;
  if (timers_[0].flag) status |= kOplStatusTimer1;
  if (timers_[1].flag) status |= kOplStatusTimer2;
  if (status & (kOplStatusTimer1 | kOplStatusTimer2)) status |= kOplStatusIrq;
  return status;
}

void FmCard::Generate(int16_t* stereo, size_t frames) {
  if (stereo != nullptr) {
    if (present_) {
      chip_->update(stereo, static_cast<int>(frames));
    } else {
      std::memset(stereo, 0, frames * 2 * sizeof(int16_t));
    }
  }
  clock_ += frames;
}
