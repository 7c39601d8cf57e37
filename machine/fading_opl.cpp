#include "machine/fading_opl.h"

#include <cstring>

namespace {

// Registers the fade looks at.
constexpr uint8_t kLevelBase = 0x40;       // 0x40-0x55: KSL (bits 6-7), attenuation (0-5)
constexpr uint8_t kConnectionBase = 0xC0;  // 0xC0-0xC8: bit 0 set = both operators heard
constexpr uint8_t kRhythm = 0xBD;          // bit 5 set = rhythm mode

}  // namespace

// The operator behind a level register offset (0x00-0x15): its channel and
// whether it is the carrier; offsets 6, 7, 14 and 15 have no operator.
struct FadingOpl::Operator {
  bool exists;
  int channel;
  bool carrier;

  static constexpr Operator At(int offset) {
    const int group = offset / 8;
    const int slot = offset % 8;
    if (slot >= 6) return {false, 0, false};
    return {true, group * 3 + slot % 3, slot >= 3};
  }
};

void FadingOpl::write(int reg, int val) {
  const uint8_t r = static_cast<uint8_t>(reg);
  const uint8_t v = static_cast<uint8_t>(val);
  if (r >= kLevelBase && r < kLevelBase + kLevelCount) {
    levels_[r - kLevelBase] = v;
    Emit(r, Faded(r - kLevelBase));
    return;
  }
  Emit(r, v);
  if (r >= kConnectionBase && r < kConnectionBase + 9) {
    connections_[r - kConnectionBase] = v;
    RefreshLevels();  // a modulator may have become heard, or stopped being
  } else if (r == kRhythm) {
    rhythm_ = v;
    RefreshLevels();
  }
}

void FadingOpl::init() {
  if (card_.Present() && card_.Base() == port_) card_.Reset();
  std::memset(levels_, 0, sizeof levels_);
  std::memset(emitted_, 0, sizeof emitted_);
  std::memset(connections_, 0, sizeof connections_);
  rhythm_ = 0;
}

void FadingOpl::FadeStep() {
  if (step_ < kVolumeFadeSteps) ++step_;
  RefreshLevels();
}

bool FadingOpl::Heard(const Operator& op) const {
  if (op.carrier) return true;
  if (connections_[op.channel] & 1) return true;
  // In rhythm mode the hi-hat and tom-tom are the modulators of channels
  // 7 and 8, each heard on its own.
  return (rhythm_ & 0x20) && (op.channel == 7 || op.channel == 8);
}

// The player's level for an offset, faded by the current step when the
// operator is heard: level = 63 - attenuation falls to
// floor(level * (63 - step) / 63); the KSL bits stay.
uint8_t FadingOpl::Faded(int offset) const {
  const uint8_t own = levels_[offset];
  const Operator op = Operator::At(offset);
  if (step_ == 0 || !op.exists || !Heard(op)) return own;
  const int level = 63 - (own & 0x3F);
  const int faded = level * (kVolumeFadeSteps - step_) / kVolumeFadeSteps;
  return static_cast<uint8_t>((own & 0xC0) | (63 - faded));
}

// Writes the levels whose faded value differs from what the card holds.
void FadingOpl::RefreshLevels() {
  for (int offset = 0; offset < kLevelCount; ++offset) {
    if (!Operator::At(offset).exists) continue;
    const uint8_t value = Faded(offset);
    if (value != emitted_[offset]) Emit(static_cast<uint8_t>(kLevelBase + offset), value);
  }
}

void FadingOpl::Emit(uint8_t reg, uint8_t value) {
  if (reg >= kLevelBase && reg < kLevelBase + kLevelCount) emitted_[reg - kLevelBase] = value;
  card_.Out(port_, reg);
  card_.Out(static_cast<uint16_t>(port_ + 1), value);
}
