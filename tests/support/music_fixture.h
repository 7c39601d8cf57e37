// Test support for the FM card and music player: HSC modules built in
// memory, a recorder of the card's register writes and the fake platform's
// controls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "machine/fm_card.h"
#include "machine/music_inspect.h"

namespace music_test {

// One HSC instrument as the module stores it (12 bytes).
struct HscInstrument {
  uint8_t carrierCharacter = 0x01;  // register 0x23+: AM, vibrato, EG type, KSR, multiple
  uint8_t modulatorCharacter = 0x01;
  uint8_t carrierLevel = 0x00;  // register 0x43+: KSL and attenuation
  uint8_t modulatorLevel = 0x00;
  uint8_t carrierAttackDecay = 0xF2;
  uint8_t modulatorAttackDecay = 0xF2;
  uint8_t carrierSustainRelease = 0x24;
  uint8_t modulatorSustainRelease = 0x24;
  uint8_t connection = 0x00;  // register 0xC0+: feedback (bits 1-3), connection (bit 0)
  uint8_t carrierWave = 0x00;
  uint8_t modulatorWave = 0x00;
  uint8_t slide = 0x00;
};

// An HSC module: 128 instruments, a 51-entry order list and the patterns;
// five patterns make the kSongBytes the intro plays.
class HscModule {
 public:
  static constexpr size_t kInstrumentTable = 128 * 12;
  static constexpr size_t kOrderList = 51;
  static constexpr size_t kPatternBytes = 64 * 9 * 2;

  // The order list plays the patterns in turn, then the song loops.
  explicit HscModule(int patterns = 5)
      : bytes_(kInstrumentTable + kOrderList + patterns * kPatternBytes, 0) {
    for (size_t i = 0; i < kOrderList; ++i) {
      bytes_[kInstrumentTable + i] =
          static_cast<uint8_t>(i < static_cast<size_t>(patterns) ? i : 0xFF);
    }
  }

  HscModule& Instrument(int number, const HscInstrument& in) {
    const uint8_t fields[12] = {
        in.carrierCharacter,      in.modulatorCharacter,      in.carrierLevel,
        in.modulatorLevel,        in.carrierAttackDecay,      in.modulatorAttackDecay,
        in.carrierSustainRelease, in.modulatorSustainRelease, in.connection,
        in.carrierWave,           in.modulatorWave,           in.slide};
    for (int i = 0; i < 12; ++i) bytes_[number * 12 + i] = fields[i];
    return *this;
  }

  // A note (see Key) and an effect byte in one cell.
  HscModule& Cell(int pattern, int row, int channel, uint8_t note, uint8_t effect = 0) {
    const size_t at =
        kInstrumentTable + kOrderList + pattern * kPatternBytes + (row * 9 + channel) * 2;
    bytes_[at] = note;
    bytes_[at + 1] = effect;
    return *this;
  }

  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// The note byte of a key: octave 0-7, semitone 0-11.
constexpr uint8_t Key(int octave, int semitone) {
  return static_cast<uint8_t>(1 + octave * 12 + semitone);
}

// A full song for listening and measuring: all nine channels busy, with
// slides and volume changes, five patterns.
inline HscModule DemoModule() {
  HscModule module;
  for (int i = 0; i < 9; ++i) {
    HscInstrument in;
    in.carrierCharacter = static_cast<uint8_t>(0x21 + (i % 3));
    in.modulatorCharacter = static_cast<uint8_t>(0x21 + (i % 4));
    in.carrierLevel = static_cast<uint8_t>(0x40 + i);
    in.modulatorLevel = static_cast<uint8_t>(0x10 + 2 * i);
    in.carrierAttackDecay = static_cast<uint8_t>(0xD3 + (i % 3) * 0x10);
    in.modulatorAttackDecay = 0xF4;
    in.carrierSustainRelease = static_cast<uint8_t>(0x35 + i % 4);
    in.modulatorSustainRelease = 0x26;
    in.connection = static_cast<uint8_t>(((i % 7) << 1) | (i % 3 == 2 ? 1 : 0));
    in.carrierWave = static_cast<uint8_t>(i % 2);
    module.Instrument(i, in);
  }
  uint32_t seed = 12345;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (int pattern = 0; pattern < 5; ++pattern) {
    for (int row = 0; row < 64; ++row) {
      for (int channel = 0; channel < 9; ++channel) {
        if ((row + channel) % 2 != 0) continue;
        const uint8_t key = Key(2 + channel % 4, static_cast<int>(next() % 12));
        uint8_t effect = 0;
        switch (next() % 8) {
          case 0:
            effect = static_cast<uint8_t>(0x10 | (next() % 4));
            break;  // slide up
          case 1:
            effect = static_cast<uint8_t>(0x20 | (next() % 4));
            break;  // slide down
          case 2:
            effect = static_cast<uint8_t>(0xC0 | (next() % 16));
            break;  // volume
          default:
            break;
        }
        module.Cell(pattern, row, channel, key, effect);
      }
    }
  }
  return module;
}

// One data write the card received.
struct Write {
  uint64_t clock;
  uint8_t reg;
  uint8_t value;
  bool operator==(const Write&) const = default;
};

// Records the machine card's data writes while it lives.
class WriteRecorder {
 public:
  WriteRecorder() {
    FmCardSetWriteObserver([this](uint64_t clock, uint8_t reg, uint8_t value) {
      writes_.push_back({clock, reg, value});
    });
  }
  ~WriteRecorder() { FmCardSetWriteObserver({}); }
  WriteRecorder(const WriteRecorder&) = delete;
  WriteRecorder& operator=(const WriteRecorder&) = delete;

  // Read only while nothing else drives the card.
  const std::vector<Write>& Writes() const { return writes_; }
  void Clear() { writes_.clear(); }

 private:
  std::vector<Write> writes_;
};

// How the fake platform's BiosWait lets time pass: by making card samples
// (as the virtual backend does), or by sleeping while another thread makes
// them (as the window backend does).
enum class FakeWait { kRendersSamples, kSleeps };
void SetFakeWait(FakeWait how);

// The machine as each test wants it: music stopped, card and tick at
// power-on, BiosWait rendering, the card plugged in (or not) at `base`.
inline void FreshMachine(bool present = true, uint16_t base = kFmDefaultBase) {
  SetFakeWait(FakeWait::kRendersSamples);
  FmCardSetWriteObserver({});
  MusicReset();
  FmCardSetBase(base);
  FmCardSetPresent(present);
}

// Lets card time pass up to and including the next timer tick.
inline void AdvanceToNextTick() {
  const uint64_t ticks = MusicTicks();
  while (MusicTicks() == ticks) MusicAdvance(1);
}

inline void AdvanceTicks(int count) {
  for (int i = 0; i < count; ++i) AdvanceToNextTick();
}

}  // namespace music_test
