// The music player on the machine's card: detection, the states, the fade,
// the tick and the identification line.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "machine/fm_card.h"
#include "machine/music_inspect.h"
#include "tests/support/music_fixture.h"

namespace {

using music_test::AdvanceTicks;
using music_test::AdvanceToNextTick;
using music_test::FreshMachine;
using music_test::HscInstrument;
using music_test::HscModule;
using music_test::Key;
using music_test::Write;
using music_test::WriteRecorder;

uint8_t CardRegister(uint8_t reg) { return FmCardRegister(reg); }

// Bit 0x20 of 0xB0 + channel is the key-on. The test looks at single writes, so a repeated write
// with the bit still set counts again.
bool IsKeyOn(const Write& w, int channel) {
  return w.reg == 0xB0 + channel && (w.value & 0x20) != 0;
}

int CountKeyOns(const std::vector<Write>& writes, int channel) {
  return static_cast<int>(std::count_if(writes.begin(), writes.end(),
                                        [&](const Write& w) { return IsKeyOn(w, channel); }));
}

// Channel 0 plays a note on row 0 and another on row 1.
HscModule TwoNotes() {
  HscModule module;
  module.Instrument(0, HscInstrument{});
  // The second and third arguments are row and channel. At the starting speed of 2, row 0 sounds
  // on the first tick after the start and row 1 on the third.
  module.Cell(0, 0, 0, Key(4, 0)).Cell(0, 1, 0, Key(4, 7));
  return module;
}

// ---------------------------------------------------------------------------
// Detection.

TEST(MusicDetect, AnswersWithThePortWhereTheCardAnswersAfterFourFramesAPort) {
  struct Case {
    const char* name;
    bool present;
    uint16_t base;
    // Zero asks for the search, anything else names a single port to try. 255 is the answer when
    // no card is found.
    uint16_t query;
    uint16_t expected;
    int portsTested;
  };
  const Case cases[] = {
      {"search, card at 0x388", true, 0x388, 0, 0x388, 1},
      {"search, card only at 0x288, past six others", true, 0x288, 0, 0x288, 8},
      {"search, card at the last place", true, 0x338, 0, 0x338, 9},
      {"search, card at a port not searched", true, 0x210, 0, 255, 9},
      {"search, no card", false, 0x388, 0, 255, 9},
      {"given port with the card", true, 0x210, 0x210, 0x210, 1},
      {"given port, card elsewhere", true, 0x388, 0x288, 255, 1},
      {"given port, no card", false, 0x388, 0x388, 255, 1},
  };
  for (const Case& c : cases) {
    FreshMachine(c.present, c.base);
    const uint64_t before = FmCardSampleClock();
    EXPECT_EQ(MusicDetect(c.query), c.expected) << c.name;
    // The card's clock runs on through every wait, card or none.
    const double waited = static_cast<double>(FmCardSampleClock() - before);
    // The time at a port is spent whether or not a card answers, so the waiting shows how many
    // ports were tried: 8 ports take about 20,136 samples.
    const double portSamples = kMusicDetectPortUs * 1e-6 * kMusicSampleRate;  // 2,517
    EXPECT_NEAR(waited, c.portsTested * portSamples, 1.0) << c.name;
    if (c.expected != 255) {
      // The card is left with its timers stopped and flags cleared.
      EXPECT_EQ(FmCardIn(c.base) & 0xE0, 0x00) << c.name;
      // 0x80 has the flag reset bit and no start bit, so no timer is running when the song takes
      // over the card.
      EXPECT_EQ(CardRegister(0x04), 0x80) << c.name;
    }
  }
}

TEST(MusicDetect, FindsTheCardAtEverySearchedPort) {
  for (uint16_t base : std::initializer_list<uint16_t>{0x388, 0x218, 0x228, 0x238, 0x248, 0x258,
                                                       0x268, 0x288, 0x338}) {
    // A new machine for each base, so that neither a port found earlier nor the previous card can
    // help the search.
    FreshMachine(true, base);
    EXPECT_EQ(MusicDetect(0), base);
  }
}

TEST(MusicDetect, ACardWhoseTimerNeverRunsOutDoesNotAnswer) {
  // The clock stands still: BiosWait sleeps and nobody makes samples.
  FreshMachine();
  // The flag that detection waits for rises with the card's sample clock. With a wait that only
  // sleeps it cannot rise, and a card that is present has to count as missing.
  music_test::SetFakeWait(music_test::FakeWait::kSleeps);
  EXPECT_EQ(MusicDetect(0x388), 255);
}

TEST(MusicDetect, ThePortFoundIsWhereTheSongPlays) {
  const HscModule module = TwoNotes();
  // Not yet detected: the player plays at 0x388, where there is no card.
  FreshMachine(true, 0x288);
  {
    // The recorder lives in its own block, so it is gone before the second machine is set up.
    WriteRecorder recorder;
    MusicStart(module.Bytes().data());
    AdvanceTicks(4);
    EXPECT_TRUE(recorder.Writes().empty());
  }
  FreshMachine(true, 0x288);
  ASSERT_EQ(MusicDetect(0), 0x288);
  WriteRecorder recorder;
  MusicStart(module.Bytes().data());
  // Four ticks take in row 0 on the first and row 1 on the third, hence two key-ons.
  AdvanceTicks(4);
  EXPECT_EQ(CountKeyOns(recorder.Writes(), 0), 2);
}

// The song's own writes: everything but the timer registers.
std::vector<Write> SongWrites(const std::vector<Write>& writes) {
  std::vector<Write> song;
  for (const Write& w : writes) {
    if (w.reg < 0x02 || w.reg > 0x04) song.push_back(w);
  }
  return song;
}

TEST(MusicDetect, WhileASongPlaysGivesTheSameAnswerAndLeavesTheSongAlone) {
  const HscModule module = music_test::DemoModule();
  // Both runs have to end at the same card time, or the longer one would hold more rows and the
  // lists would differ.
  constexpr size_t kTotal = kMusicSampleRate * 3;

  // Undisturbed: the song alone for three seconds.
  FreshMachine();
  std::vector<Write> alone;
  {
    WriteRecorder recorder;
    MusicStart(module.Bytes().data());
    MusicAdvance(kTotal);
    alone = recorder.Writes();
  }

  // The same, with detections part way; their waits let card time pass.
  FreshMachine();
  WriteRecorder recorder;
  MusicStart(module.Bytes().data());
  MusicAdvance(kMusicSampleRate);
  // The wait inside moves the card on by about 2,517 samples, and ticks that fall due in it still
  // have to play their rows.
  EXPECT_EQ(MusicDetect(0), 0x388);
  MusicAdvance(1234);
  EXPECT_EQ(MusicDetect(0x388), 0x388);
  // The subtraction below is unsigned and would wrap if the clock were already past the total. It
  // stands near 44,100 + 1,234 + 2 * 2,517 = 50,368 of 132,300.
  ASSERT_LT(FmCardSampleClock(), kTotal);
  MusicAdvance(kTotal - FmCardSampleClock());

  EXPECT_EQ(MusicCurrentState(), MusicState::kPlaying);
  const std::vector<Write> disturbed = recorder.Writes();
  EXPECT_GT(disturbed.size(), SongWrites(disturbed).size());  // the detections did write
  // The undisturbed list is not filtered, so this also requires that the song itself writes no
  // timer register.
  EXPECT_EQ(SongWrites(disturbed), alone);
}

// ---------------------------------------------------------------------------
// States.

TEST(MusicStates, StopWithoutStartAndStopTwiceDoNothing) {
  FreshMachine();
  WriteRecorder recorder;
  MusicStop();
  EXPECT_EQ(MusicCurrentState(), MusicState::kIdle);
  // Stopping an idle player must not even reset the card, as a reset would show up as writes.
  EXPECT_TRUE(recorder.Writes().empty());

  const HscModule module = TwoNotes();
  MusicStart(module.Bytes().data());
  AdvanceTicks(1);
  MusicStop();
  EXPECT_EQ(MusicCurrentState(), MusicState::kIdle);
  EXPECT_EQ(CardRegister(0xB0), 0x00);  // reset: silent
  // Drops the writes of the song and of the first stop, so what follows can come only from the
  // second stop or from a tick.
  recorder.Clear();
  MusicStop();
  AdvanceTicks(3);
  EXPECT_EQ(MusicCurrentState(), MusicState::kIdle);
  EXPECT_TRUE(recorder.Writes().empty());  // detached: the ticks play nothing
}

TEST(MusicStates, StopSilencesEveryBusyState) {
  const HscModule module = TwoNotes();
  struct Case {
    const char* name;
    int ticksOfFade;  // -1: no fade
    MusicState before;
  };
  // A fade takes 63 ticks, so 10 ticks leave it under way and 70 take it past its end.
  const Case cases[] = {{"playing", -1, MusicState::kPlaying},
                        {"fading", 10, MusicState::kFading},
                        {"silent", 70, MusicState::kSilent}};
  for (const Case& c : cases) {
    FreshMachine();
    MusicStart(module.Bytes().data());
    AdvanceTicks(1);
    if (c.ticksOfFade >= 0) {
      MusicFade();
      AdvanceTicks(c.ticksOfFade);
    }
    ASSERT_EQ(MusicCurrentState(), c.before) << c.name;
    // The pitch byte must be non-zero before the stop, otherwise the zeros checked afterwards
    // would prove nothing.
    ASSERT_NE(CardRegister(0xA0), 0x00) << c.name;
    MusicStop();
    EXPECT_EQ(MusicCurrentState(), MusicState::kIdle) << c.name;
    // An int counter, since a uint8_t would wrap to 0 before reaching 0x100 and the loop would not
    // end.
    for (int reg = 0x20; reg < 0x100; ++reg) {
      ASSERT_EQ(CardRegister(static_cast<uint8_t>(reg)), 0x00) << c.name << " reg " << reg;
    }
  }
}

TEST(MusicStates, FadeWhileIdleStaysIdleAndTheNextStartIsAtFullLoudness) {
  HscModule module;
  HscInstrument in;
  in.carrierLevel = 0x05;
  module.Instrument(0, in).Cell(0, 0, 0, Key(4, 0));
  FreshMachine();
  // With nothing playing the request has to be dropped, not kept for the next song. A fade carried
  // over would have raised the attenuation in 0x43 above 0x05 ten ticks after the start.
  MusicFade();
  AdvanceTicks(2);
  EXPECT_EQ(MusicCurrentState(), MusicState::kIdle);
  MusicStart(module.Bytes().data());
  AdvanceTicks(10);
  EXPECT_EQ(MusicCurrentState(), MusicState::kPlaying);
  EXPECT_EQ(CardRegister(0x43), 0x05);
}

TEST(MusicStates, StartWhilePlayingBeginsAgainAtFullLoudness) {
  HscModule module;
  HscInstrument in;
  in.carrierLevel = 0x05;
  module.Instrument(0, in);
  // A note on every row means that a restart which went on from the old row would still key on;
  // the position is therefore checked as well.
  for (int row = 0; row < 64; ++row) module.Cell(0, row, 0, Key(4, row % 12));
  FreshMachine();
  MusicStart(module.Bytes().data());
  // At speed 2 row n plays on tick 2n + 1, so tick 21 plays row 10. Ten ticks later the song is
  // well away from row 0 and the fade has changed the carrier level.
  AdvanceTicks(21);  // rows 0-10
  MusicFade();
  AdvanceTicks(10);
  ASSERT_EQ(MusicCurrentState(), MusicState::kFading);
  ASSERT_NE(CardRegister(0x43), 0x05);
  ASSERT_GT(MusicCurrentPosition().row, 10u);

  WriteRecorder recorder;
  MusicStart(module.Bytes().data());
  EXPECT_EQ(MusicCurrentState(), MusicState::kPlaying);
  const MusicPosition at = MusicCurrentPosition();
  EXPECT_EQ(at.order, 0u);
  EXPECT_EQ(at.row, 0u);
  EXPECT_EQ(at.speed, 2u);
  // The level is back as soon as MusicStart returns, before a tick has played anything.
  EXPECT_EQ(CardRegister(0x43), 0x05);
  EXPECT_EQ(CountKeyOns(recorder.Writes(), 0), 0);  // nothing played yet
  AdvanceToNextTick();
  // Row 0's note again.
  EXPECT_EQ(CountKeyOns(recorder.Writes(), 0), 1);
  // The position names the row that plays next, so it reads 1 once row 0 has sounded.
  EXPECT_EQ(MusicCurrentPosition().row, 1u);
  // Long enough for leftover fade steps to show in the carrier level.
  AdvanceTicks(20);
  EXPECT_EQ(CardRegister(0x43), 0x05);
}

TEST(MusicStates, ABrokenModuleLeavesThePlayerIdle) {
  FreshMachine();
  const std::vector<uint8_t> tooShort(100, 0);
  // This call takes the length as well as the data, and 100 bytes do not make a module.
  MusicStartModule(tooShort.data(), tooShort.size());
  EXPECT_EQ(MusicCurrentState(), MusicState::kIdle);
}

// ---------------------------------------------------------------------------
// The fade.

// Channel 0: FM (only the carrier heard), carrier at attenuation 16,
// modulator at 32. Channel 1: additive (both heard), carrier at 0,
// modulator at 12. Channel 2: like channel 0, but row 10 sets its carrier
// to attenuation 32 (effect A8: 8 * 4). KSL 2 (bit 7) everywhere.
HscModule FadeModule() {
  HscInstrument fm;
  // The low six bits are the attenuation and the top two the KSL: 0x90 is 0x80 plus 16, 0xA0 is
  // 0x80 plus 32.
  fm.carrierLevel = 0x90;
  fm.modulatorLevel = 0xA0;
  HscInstrument additive;
  additive.carrierLevel = 0x80;
  additive.modulatorLevel = 0x8C;
  // Bit 0 set sends both operators to the output. With it clear the modulator only shapes the
  // carrier, and fading it would change the tone, not just the loudness.
  additive.connection = 0x01;
  HscModule module;
  module.Instrument(0, fm).Instrument(1, additive).Instrument(2, fm);
  for (int channel = 0; channel < 3; ++channel) module.Cell(0, 0, channel, Key(4, channel));
  // A note of 0 with an effect changes the level of the sounding note without starting a new one.
  module.Cell(0, 10, 2, 0, 0xA8);
  return module;
}

TEST(MusicFade, EachTickTakesOneStepFromTheHeardOperators) {
  // After s steps a heard operator of level L (63 - attenuation) plays at
  // floor(L * (63 - s) / 63); the expected values are worked out by hand.
  struct Row {
    int steps;
    uint8_t fmCarrier, fmModulator, addCarrier, addModulator, thirdCarrier;
  };
  // For the FM carrier after 20 steps, floor(47 * 43 / 63) = 32, so the attenuation is 63 - 32 =
  // 31 and, with the KSL bit, the register holds 0x9F. The unheard modulator keeps 0xA0
  // throughout.
  const Row rows[] = {
      // L:     47    (unheard)   63    51    47, from row 10 on 31
      {0, 0x90, 0xA0, 0x80, 0x8C, 0x90},   //
      {1, 0x91, 0xA0, 0x81, 0x8D, 0x91},   // 46, 62, 50, 46
      {20, 0x9F, 0xA0, 0x94, 0x9D, 0xAA},  // 32, 43, 34; row 10: 31 -> 21
      {36, 0xAB, 0xA0, 0xA4, 0xAA, 0xB2},  // 20, 27, 21, 13
      {62, 0xBF, 0xA0, 0xBE, 0xBF, 0xBF},  // 0, 1, 0, 0
      {63, 0xBF, 0xA0, 0xBF, 0xBF, 0xBF},  // all 0
  };
  const HscModule module = FadeModule();
  FreshMachine();
  MusicStart(module.Bytes().data());
  // Row 0 plays before the fade is asked for, so the first table line, at 0 steps, shows the
  // levels as the instruments set them.
  AdvanceToNextTick();  // row 0
  MusicFade();
  int steps = 0;
  for (const Row& row : rows) {
    // Steps in the table are totals, so it has to stay in rising order. Row 10 plays on the same
    // tick as step 20: the third carrier must take its new level of 31 and the fade together,
    // giving 21.
    AdvanceTicks(row.steps - steps);
    steps = row.steps;
    EXPECT_EQ(CardRegister(0x43), row.fmCarrier) << "steps " << steps;
    EXPECT_EQ(CardRegister(0x40), row.fmModulator) << "steps " << steps;
    EXPECT_EQ(CardRegister(0x44), row.addCarrier) << "steps " << steps;
    EXPECT_EQ(CardRegister(0x41), row.addModulator) << "steps " << steps;
    EXPECT_EQ(CardRegister(0x45), row.thirdCarrier) << "steps " << steps;
    EXPECT_EQ(MusicCurrentState(), steps < 63 ? MusicState::kFading : MusicState::kSilent)
        << "steps " << steps;
  }
}

TEST(MusicFade, TheSongGoesOnAdvancingWhileFadingAndSilent) {
  const HscModule module = FadeModule();
  FreshMachine();
  MusicStart(module.Bytes().data());
  AdvanceToNextTick();
  MusicFade();
  AdvanceTicks(63 + 40);  // rows 1-51 played
  EXPECT_EQ(MusicCurrentState(), MusicState::kSilent);
  // Row 0 took the first tick. Of the 103 ticks after it, every second one plays a row, which
  // brings the song to row 51 with row 52 next.
  EXPECT_EQ(MusicCurrentPosition().row, 52u);
  EXPECT_EQ(CardRegister(0x43), 0xBF);
}

TEST(MusicFade, FadeTwiceIsOneFade) {
  const HscModule module = FadeModule();
  FreshMachine();
  MusicStart(module.Bytes().data());
  AdvanceToNextTick();
  MusicFade();
  AdvanceTicks(1);
  // A second request must not start the count again. If it did, only 35 steps would have been
  // taken by the end and 0x44 would hold 0xA3.
  MusicFade();
  AdvanceTicks(35);
  EXPECT_EQ(CardRegister(0x44), 0xA4);  // 36 steps, as in the table above
}

TEST(MusicFade, RhythmModeFadesTheHiHatAndTomTomModulators) {
  // Effect 05 switches the song to six voices and drums; a note on channel
  // 7 then turns the card's rhythm mode on. Channel 7's modulator (the
  // hi-hat, register 0x51) is heard although the channel is FM.
  HscInstrument fm;
  fm.carrierLevel = 0x90;
  fm.modulatorLevel = 0x80;  // level 63
  HscModule module;
  for (int i = 0; i < 9; ++i) module.Instrument(i, fm);
  module.Cell(0, 0, 0, Key(4, 0), 0x05).Cell(0, 0, 7, Key(4, 0));
  FreshMachine();
  MusicStart(module.Bytes().data());
  AdvanceToNextTick();
  // Bit 0x20 of 0xBD is the rhythm mode. Were it off, channel 7 would be a plain FM voice and its
  // modulator would rightly stay at 0x80.
  ASSERT_NE(CardRegister(0xBD) & 0x20, 0);
  MusicFade();
  AdvanceTicks(36);
  EXPECT_EQ(CardRegister(0x51), 0xA4);  // 63 -> 27
  EXPECT_EQ(CardRegister(0x40), 0x80);  // channel 0's modulator is not heard
}

// ---------------------------------------------------------------------------
// The tick.

TEST(MusicTick, FallsEverySampleRateOver18Point2065Samples) {
  // 44,100 * 65,536 / 1,193,182 = 2,422.21 samples a tick: tick k falls
  // on sample ceil(k * 2,422.21).
  struct Case {
    uint64_t tick;
    uint64_t sample;
  };
  // The fraction has to be carried from tick to tick. A period cut to 2,422 samples would put tick
  // 1092 at 2,644,824, which is 230 samples early.
  const Case cases[] = {{1, 2423}, {2, 4845}, {3, 7267}, {1092, 2645054}};
  FreshMachine();
  for (const Case& c : cases) {
    // Stops one sample short of the tick, so the two checks pin it to a single sample.
    MusicAdvance(c.sample - 1 - FmCardSampleClock());
    EXPECT_EQ(MusicTicks(), c.tick - 1) << "tick " << c.tick;
    MusicAdvance(1);
    EXPECT_EQ(MusicTicks(), c.tick) << "tick " << c.tick;
  }
}

TEST(MusicTick, DoesNotDriftOverAnHour) {
  FreshMachine();
  MusicAdvance(uint64_t{kMusicSampleRate} * 3600);
  // With the period cut to 2,422 samples the hour would hold 65,549 ticks, six too many.
  EXPECT_EQ(MusicTicks(), 65543u);  // 3,600 s * 18.20650 Hz = 65,543.4
}

TEST(MusicTick, TheFirstRowSoundsOnTheFirstTickAfterStart) {
  const HscModule module = TwoNotes();
  // All four offsets lie before the first tick at sample 2,423, from a nearly full tick's wait
  // down to two samples. The start must wait for the running tick and not begin a new period.
  for (size_t offset : {0u, 1u, 1500u, 2421u}) {
    FreshMachine();
    MusicAdvance(offset);
    WriteRecorder recorder;
    MusicStart(module.Bytes().data());
    ASSERT_EQ(CountKeyOns(recorder.Writes(), 0), 0);
    const uint64_t ticks = MusicTicks();
    // Going one sample at a time ties the key-on to the very sample where the tick count changes.
    while (MusicTicks() == ticks) {
      EXPECT_EQ(CountKeyOns(recorder.Writes(), 0), 0) << "offset " << offset;
      MusicAdvance(1);
    }
    EXPECT_EQ(CountKeyOns(recorder.Writes(), 0), 1) << "offset " << offset;
    // Speed 2: row 1 sounds two ticks later.
    AdvanceTicks(1);
    EXPECT_EQ(CountKeyOns(recorder.Writes(), 0), 1) << "offset " << offset;
    AdvanceTicks(1);
    EXPECT_EQ(CountKeyOns(recorder.Writes(), 0), 2) << "offset " << offset;
  }
}

TEST(MusicTick, RenderingAndAdvancingRunTheSameSong) {
  const HscModule module = music_test::DemoModule();
  constexpr size_t kFrames = kMusicSampleRate * 4;
  std::vector<Write> rendered, advanced;
  std::vector<int16_t> buffer(2 * 333);
  for (bool render : {true, false}) {
    FreshMachine();
    WriteRecorder recorder;
    MusicStart(module.Bytes().data());
    // Fading from the start puts the changing levels into the comparison too, not just the notes.
    MusicFade();
    // 333 samples do not divide a tick, so ticks land at varying places inside the blocks. The
    // last block runs past kFrames, by the same amount in both runs.
    for (size_t done = 0; done < kFrames; done += 333) {
      if (render) {
        MusicRender(buffer.data(), 333);
      } else {
        MusicAdvance(333);
      }
    }
    (render ? rendered : advanced) = recorder.Writes();
  }
  // Two empty lists would also be equal; this makes sure that a song was recorded.
  EXPECT_GT(rendered.size(), 1000u);
  EXPECT_EQ(rendered, advanced);
}

TEST(MusicRender, ASongIsHeardAndAStoppedOneIsNot) {
  const HscModule module = music_test::DemoModule();
  FreshMachine();
  std::vector<int16_t> buffer(2 * 4096);
  auto peak = [&buffer] {
    int p = 0;
    for (int16_t s : buffer) p = std::max(p, s < 0 ? -s : +s);
    return p;
  };
  MusicRender(buffer.data(), 4096);
  EXPECT_EQ(peak(), 0);
  MusicStart(module.Bytes().data());
  // The clock stands at 4,096 here and the next tick falls at 4,845, so the first note starts
  // about 750 frames into this block.
  MusicRender(buffer.data(), 4096);
  EXPECT_GT(peak(), 500);
  MusicStop();
  MusicRender(buffer.data(), 4096);
  EXPECT_EQ(peak(), 0);
}

// ---------------------------------------------------------------------------
// The identification line.

std::string StartupOutput(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  testing::internal::CaptureStdout();
  MusicPlayerStartup(static_cast<int>(args.size()), argv.data());
  return testing::internal::GetCapturedStdout();
}

TEST(MusicPlayerStartup, WritesItsLineOnlyWhenTheLastArgumentIsSlashHash) {
  const std::string line = std::string("- ") + kMusicPlayerIdent + "\r\n";
  struct Case {
    std::vector<std::string> args;
    bool writes;
  };
  // Only the last argument counts, it has to match in full, and it must not be argument 0. In the
  // other cases the output has to be empty.
  const std::vector<Case> cases = {
      {{"novaris", "/#"}, true},
      {{"novaris", "x", "/#"}, true},
      {{"novaris"}, false},
      {{"/#"}, false},  // the program's own name is no argument
      {{"novaris", "/#", "x"}, false},
      {{"novaris", "/#x"}, false},
      {{"novaris", "/"}, false},
      {{"novaris", "#/"}, false},
      {{"novaris", ""}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StartupOutput(c.args), c.writes ? line : "") << c.args.back();
  }
  EXPECT_LE(std::string(kMusicPlayerIdent).size(), 20u);
  EXPECT_FALSE(std::string(kMusicPlayerIdent).empty());
}

}  // namespace
