#include "machine/fading_opl.h"

#include <cstring>

#include "machine/opl_registers.h"

// The operator behind a level register offset (0x00-0x15): its channel and
// whether it is the carrier; offsets 6, 7, 14 and 15 have no operator.
struct FadingOpl::Operator {
  bool exists;
  int channel;
  bool carrier;

  static constexpr Operator At(int offset) {
    const int group = offset / 8;
    const int slot = offset % 8;
    if (!OplOperatorExists(offset)) return {false, 0, false};
    return {true, group * 3 + slot % 3, slot >= 3};
  }
};

void FadingOpl::write(int reg, int val) {
  const uint8_t r = static_cast<uint8_t>(reg);
  const uint8_t v = static_cast<uint8_t>(val);
  if (r >= kOplLevel && r < kOplLevel + kLevelCount) {
    levels_[r - kOplLevel] = v;
    Emit(r, Faded(r - kOplLevel));
    return;
  }
  Emit(r, v);
  if (r >= kOplConnection && r < kOplConnection + kOplChannels) {
    connections_[r - kOplConnection] = v;
    RefreshLevels();  // a modulator may have become heard, or stopped being
  } else if (r == kOplRhythm) {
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
  return (rhythm_ & kOplRhythmMode) && (op.channel == 7 || op.channel == 8);
}

// The player's level for an offset, faded by the current step when the
// operator is heard: level = 63 - attenuation falls to
// floor(level * (63 - step) / 63); the KSL bits stay.
uint8_t FadingOpl::Faded(int offset) const {
  const uint8_t own = levels_[offset];
  const Operator op = Operator::At(offset);
  if (step_ == 0 || !op.exists || !Heard(op)) return own;
  const int level = kOplLevelAttenuation - (own & kOplLevelAttenuation);
  const int faded = level * (kVolumeFadeSteps - step_) / kVolumeFadeSteps;
  return static_cast<uint8_t>((own & kOplLevelKsl) | (kOplLevelAttenuation - faded));
}

// Writes the levels whose faded value differs from what the card holds.
void FadingOpl::RefreshLevels() {
  for (int offset = 0; offset < kLevelCount; ++offset) {
    if (!Operator::At(offset).exists) continue;
    const uint8_t value = Faded(offset);
    if (value != emitted_[offset]) Emit(static_cast<uint8_t>(kOplLevel + offset), value);
  }
}

void FadingOpl::Emit(uint8_t reg, uint8_t value) {
  if (reg >= kOplLevel && reg < kOplLevel + kLevelCount) emitted_[reg - kOplLevel] = value;
  card_.Out(port_, reg);
  card_.Out(static_cast<uint16_t>(port_ + 1), value);
}
