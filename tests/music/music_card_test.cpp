// The emulated FM card on its own: ports, presence, timers and status.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "machine/fm_card.h"

namespace {

constexpr uint16_t kBase = 0x388;

// The register number goes to the base port and the value to the port after it, in that order,
// because the data port writes to whichever register was selected last.
void WriteReg(FmCard& card, uint8_t reg, uint8_t value) {
  card.Out(card.Base(), reg);
  card.Out(static_cast<uint16_t>(card.Base() + 1), value);
}

// Keeps the three flags: 0x80 for either timer, 0x40 for timer 1 and 0x20 for timer 2. The low
// bits, which read 0x06, would get in the way of the comparisons.
uint8_t TopBits(FmCard& card) { return card.In(card.Base()) & 0xE0; }

TEST(FmCardPorts, ReadsAsNoCardExceptTheStatusPortOfAPresentCard) {
  struct Case {
    bool present;
    uint16_t base;
    uint16_t port;
    bool answers;
  };
  const Case cases[] = {
      {true, 0x388, 0x388, true},   {true, 0x388, 0x389, false}, {true, 0x388, 0x288, false},
      {true, 0x288, 0x288, true},   {true, 0x288, 0x388, false}, {false, 0x388, 0x388, false},
      {false, 0x288, 0x288, false},
  };
  for (const Case& c : cases) {
    FmCard card;
    card.SetBase(c.base);
    card.SetPresent(c.present);
    const uint8_t value = card.In(c.port);
    if (c.answers) {
      // Timers idle: no flags; the OPL2's bits 1 and 2 read as set.
      EXPECT_EQ(value, 0x06) << "base " << c.base << " port " << c.port;
    } else {
      EXPECT_EQ(value, 0xFF) << "present " << c.present << " base " << c.base << " port " << c.port;
    }
  }
}

TEST(FmCardPorts, DataReachesTheRegisterSelectedAtTheBase) {
  FmCard card;
  card.SetBase(0x288);
  card.SetPresent(true);
  card.Out(0x288, 0xA3);
  card.Out(0x289, 0x5C);
  EXPECT_EQ(card.Register(0xA3), 0x5C);
  // Ports of other bases change nothing.
  card.Out(0x388, 0xA4);
  card.Out(0x389, 0x11);
  card.Out(0x289, 0x22);  // still selects 0xA3
  EXPECT_EQ(card.Register(0xA4), 0x00);
  EXPECT_EQ(card.Register(0xA3), 0x22);
}

TEST(FmCardPorts, AnAbsentCardIgnoresWrites) {
  FmCard card;
  card.Out(kBase, 0xA0);
  card.Out(kBase + 1, 0x44);
  // Both writes came while the card was absent, so nothing may turn up in the register once it is
  // present.
  card.SetPresent(true);
  EXPECT_EQ(card.Register(0xA0), 0x00);
}

// Timer 1 counts in 80 us, timer 2 in 320 us; at 44,100 Hz a sample is
// 22.68 us. Each case starts timers with register 4 and reads the status
// after some samples.
TEST(FmCardTimers, FlagsRiseWhenTheCountRunsOut) {
  struct Case {
    const char* name;
    // A timer runs for 256 minus its preset counts. In control, 0x01 and 0x02 start timers 1 and
    // 2, 0x40 and 0x20 mask them, so 0x21 runs timer 1 with timer 2 masked. One count of timer 1
    // is 80 / 22.68 = 3.53 samples: no flag after 3, 0xC0 after 4.
    uint8_t preset1, preset2, control;
    size_t samples;
    uint8_t status;
  };
  const Case cases[] = {
      {"t1 one count, 68 us", 0xFF, 0x00, 0x21, 3, 0x00},
      {"t1 one count, 91 us", 0xFF, 0x00, 0x21, 4, 0xC0},
      {"t1 256 counts, 20.48 ms, 903 samples", 0x00, 0x00, 0x21, 903, 0x00},
      {"t1 256 counts, 904 samples", 0x00, 0x00, 0x21, 904, 0xC0},
      {"t2 one count, 318 us", 0x00, 0xFF, 0x42, 14, 0x00},
      {"t2 one count, 340 us", 0x00, 0xFF, 0x42, 15, 0xA0},
      {"both, t1 only so far", 0xFF, 0xFF, 0x03, 4, 0xC0},
      {"both run out", 0xFF, 0xFF, 0x03, 15, 0xE0},
      {"t1 masked", 0xFF, 0xFF, 0x61, 100, 0x00},
      {"t2 masked, t1 flag only", 0xFF, 0xFF, 0x23, 100, 0xC0},
      {"not started", 0xFF, 0xFF, 0x00, 100, 0x00},
  };
  for (const Case& c : cases) {
    FmCard card;
    card.SetPresent(true);
    WriteReg(card, 0x02, c.preset1);
    WriteReg(card, 0x03, c.preset2);
    // Control comes last, because starting a timer loads its counter from the preset.
    WriteReg(card, 0x04, c.control);
    // A null buffer lets card time pass without handing out samples.
    card.Generate(nullptr, c.samples);
    EXPECT_EQ(TopBits(card), c.status) << c.name;
  }
}

TEST(FmCardTimers, IrqResetClearsFlagsWhileTheTimerReloadsAndRunsOn) {
  FmCard card;
  card.SetPresent(true);
  WriteReg(card, 0x02, 0xFF);
  WriteReg(card, 0x04, 0x21);  // overflows at 3.53, 7.06, 10.58 ... samples
  card.Generate(nullptr, 4);
  ASSERT_EQ(TopBits(card), 0xC0);
  // 0x80 clears the flags and leaves the start bits alone. Had it stopped or reloaded timer 1, the
  // overflow at 7.06 samples would not come on the eighth sample.
  WriteReg(card, 0x04, 0x80);
  EXPECT_EQ(TopBits(card), 0x00);
  card.Generate(nullptr, 3);  // 7 samples: just before the second overflow
  EXPECT_EQ(TopBits(card), 0x00);
  card.Generate(nullptr, 1);
  EXPECT_EQ(TopBits(card), 0xC0);
}

TEST(FmCardTimers, MaskingClearsTheFlagAndStoppingKeepsItClear) {
  FmCard card;
  card.SetPresent(true);
  WriteReg(card, 0x02, 0xFF);
  WriteReg(card, 0x04, 0x21);
  card.Generate(nullptr, 10);
  ASSERT_EQ(TopBits(card), 0xC0);
  WriteReg(card, 0x04, 0x60);  // stopped and masked: the flag goes
  EXPECT_EQ(TopBits(card), 0x00);
  WriteReg(card, 0x04, 0x00);  // unmasked but stopped: it stays away
  card.Generate(nullptr, 1000);
  EXPECT_EQ(TopBits(card), 0x00);
}

TEST(FmCardTimers, RestartingLoadsTheCounterAgain) {
  FmCard card;
  card.SetPresent(true);
  WriteReg(card, 0x02, 0x00);  // 256 counts: 903.2 samples
  WriteReg(card, 0x04, 0x01);
  card.Generate(nullptr, 900);
  WriteReg(card, 0x04, 0x00);  // stop
  // Without the reload the old count would run out about 3 samples from here, and the flag would
  // be up after the 900 below.
  WriteReg(card, 0x04, 0x01);  // and start again from the preset
  card.Generate(nullptr, 900);
  EXPECT_EQ(TopBits(card), 0x00);
  card.Generate(nullptr, 4);
  EXPECT_EQ(TopBits(card), 0xC0);
}

TEST(FmCardReset, ClearsRegistersAndTimersButNotTheClock) {
  FmCard card;
  card.SetPresent(true);
  WriteReg(card, 0xB0, 0x31);
  WriteReg(card, 0x02, 0xFF);
  WriteReg(card, 0x04, 0x21);
  card.Generate(nullptr, 50);
  card.Reset();
  EXPECT_EQ(card.Register(0xB0), 0x00);
  EXPECT_EQ(card.Register(0x04), 0x00);
  EXPECT_EQ(card.SampleClock(), 50u);
  // A timer that survived the reset would overflow about 14 times in these 50 samples.
  card.Generate(nullptr, 50);
  EXPECT_EQ(TopBits(card), 0x00);
  card.PowerOn();
  EXPECT_EQ(card.SampleClock(), 0u);
}

// A plain tone on channel 0: modulator quiet, carrier loud, key on.
void PlayTone(FmCard& card) {
  // Levels, envelopes and the low pitch byte go in before 0xB0, whose 0x20 bit is the key-on, so
  // the note starts with its settings complete. Level 0x3F is the strongest attenuation and 0x00
  // the loudest.
  const uint8_t writes[][2] = {{0x20, 0x01}, {0x23, 0x01}, {0x40, 0x3F}, {0x43, 0x00},
                               {0x60, 0xF0}, {0x63, 0xF0}, {0x80, 0x00}, {0x83, 0x00},
                               {0xA0, 0x98}, {0xB0, 0x31}};
  for (const auto& w : writes) WriteReg(card, w[0], w[1]);
}

int PeakOf(const std::vector<int16_t>& samples) {
  int peak = 0;
  // Negating as int keeps -32768 in range, and the unary plus makes both branches int, as std::max
  // needs one type.
  for (int16_t s : samples) peak = std::max(peak, s < 0 ? -s : +s);
  return peak;
}

TEST(FmCardSound, ATonePlaysAndResetSilencesIt) {
  FmCard card;
  card.SetPresent(true);
  PlayTone(card);
  std::vector<int16_t> samples(2 * 2048, 0);
  card.Generate(samples.data(), 2048);
  EXPECT_GT(PeakOf(samples), 1000);
  card.Reset();
  // Writes over the same buffer, so the tone from the first run cannot remain in it. The clock
  // counts both runs, 2048 + 2048, as Reset leaves it alone.
  card.Generate(samples.data(), 2048);
  EXPECT_EQ(PeakOf(samples), 0);
  EXPECT_EQ(card.SampleClock(), 4096u);
}

TEST(FmCardSound, AnAbsentCardIsSilentAndItsClockRuns) {
  FmCard card;
  card.SetPresent(true);
  PlayTone(card);
  card.SetPresent(false);
  // Filled with 123 so that a peak of 0 proves the absent card writes zeros and does not just
  // leave the buffer alone.
  std::vector<int16_t> samples(2 * 512, 123);
  card.Generate(samples.data(), 512);
  EXPECT_EQ(PeakOf(samples), 0);
  EXPECT_EQ(card.SampleClock(), 512u);
}

}  // namespace
