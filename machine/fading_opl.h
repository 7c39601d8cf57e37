// The layer between the HSC player and the FM card: it passes each of the
// player's writes on to the card as a register pair at the player's port,
// and applies the fade to the levels of the operators that are heard.
#pragma once

#include <adplug/opl.h>

#include <cstdint>

#include "machine/fm_card.h"
#include "machine/opl_registers.h"

// Steps of the fade: from full loudness to silence, one step a tick.
inline constexpr int kVolumeFadeSteps = 63;

class FadingOpl : public Copl {
 public:
  explicit FadingOpl(FmCard& card) : card_(card) {}

  void SetPort(uint16_t port) { port_ = port; }
  int Step() const { return step_; }
  void SetStep(int step) { step_ = step; }

  void write(int reg, int val) override;

  // Silences the card when it sits at the player's port and forgets the
  // levels written so far.
  void init() override;

  // One fade step: every heard operator one step quieter.
  void FadeStep();

 private:
  static constexpr uint8_t kLevelCount = kOplOperatorOffsets;

  struct Operator;
  bool Heard(const Operator& op) const;
  uint8_t Faded(int offset) const;
  void RefreshLevels();
  void Emit(uint8_t reg, uint8_t value);

  FmCard& card_;
  uint16_t port_ = kFmDefaultBase;
  int step_ = 0;
  uint8_t levels_[kLevelCount] = {};   // as the player wrote them
  uint8_t emitted_[kLevelCount] = {};  // as last written to the card
  uint8_t connections_[kOplChannels] = {};
  uint8_t rhythm_ = 0;
};
