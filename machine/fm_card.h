// The emulated FM card behind its I/O ports: one OPL2 (the Nuked OPL3
// emulator in its OPL2-compatible mode) with the register number and status
// at the base port and the register data at base + 1.
//
// The card keeps its own clock: the number of samples it has produced (or
// has been told to let pass without producing them). Its two timers count
// on that clock, so that a program waiting for a timer sees the same thing
// whether the samples are synthesized ahead of time by a sound thread or
// one by one by a virtual clock.
//
// The machine's own card, and the lock that guards it, live in sound.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/host.h"

class CNemuopl;

// The card's base port when nothing moves it, and the rate of its clock:
// the rate of the sound hosts are given.
inline constexpr uint16_t kFmDefaultBase = 0x388;
inline constexpr int kFmSampleRate = kMusicSampleRate;

// One emulated card. Not thread-safe by itself: the machine uses its card
// under the lock in sound.cpp; tests may also make cards of their own.
class FmCard {
 public:
  FmCard();
  ~FmCard();
  FmCard(const FmCard&) = delete;
  FmCard& operator=(const FmCard&) = delete;

  // Where the card sits and whether it is plugged in at all. Either change
  // powers the card on afresh (registers and timers cleared); the clock
  // keeps running.
  void SetPresent(bool present);
  void SetBase(uint16_t base);
  bool Present() const { return present_; }
  uint16_t Base() const { return base_; }

  // Port I/O. A write to the base port selects a register, a write to
  // base + 1 stores the data in the selected register; a read of the base
  // port gives the status. Every other port, and every port when the card
  // is absent, ignores writes and reads as 0xFF.
  void Out(uint16_t port, uint8_t value);
  uint8_t In(uint16_t port);

  // Clears every register and both timers, as at power-on; the card falls
  // silent. The clock keeps running.
  void Reset();

  // Reset() and the clock back to 0.
  void PowerOn();

  // Lets `frames` samples of card time pass. With `stereo` not null, also
  // synthesizes them there (interleaved left/right, 16-bit signed); an
  // absent card gives silence.
  void Generate(int16_t* stereo, size_t frames);

  // Samples produced (or let pass) since power-on.
  uint64_t SampleClock() const { return clock_; }

  // The last value written to a register (0 after a reset).
  uint8_t Register(uint8_t reg) const { return registers_[reg]; }

  // Called for every data write with the clock, register and value; empty
  // to stop. Runs inside the card's lock: it must not use the card again.
  using WriteObserver = std::function<void(uint64_t clock, uint8_t reg, uint8_t value)>;
  void SetWriteObserver(WriteObserver observer) { observer_ = std::move(observer); }

 private:
  // One of the two timers. Times are in card time units: one sample is
  // 1,000,000 units, so one microsecond is kFmSampleRate units and both
  // timer resolutions are whole numbers of units.
  struct Timer {
    uint64_t resolution = 0;  // units per count: 80 us or 320 us
    uint8_t preset = 0;       // register 2 or 3
    bool running = false;
    bool masked = false;
    bool flag = false;
    uint64_t nextOverflow = 0;
    uint64_t Period() const { return resolution * (256u - preset); }
  };

  uint64_t Now() const { return clock_ * 1'000'000u; }
  void AdvanceTimers();
  void WriteRegister(uint8_t reg, uint8_t value);
  void WriteTimerControl(uint8_t value);
  uint8_t Status();

  std::unique_ptr<CNemuopl> chip_;
  bool present_ = false;
  uint16_t base_ = kFmDefaultBase;
  uint8_t selected_ = 0;  // the register number last written to the base port
  uint8_t registers_[256] = {};
  Timer timers_[2];
  uint64_t clock_ = 0;
  WriteObserver observer_;
};
