/*
 * Runs the whole intro on a virtual machine and checks its palette, its exits and the frames it
 * records. The palette tests write to the emulated DAC directly, while the others fill in a
 * VirtualRun, pass it to Capture and inspect the returned records, output and exit code. Records
 * are numbered from 1, and a text line lasts 64 frames, which is where most of the expected frame
 * numbers come from.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "band/band.h"
#include "tests/support/harness.h"

namespace {

using Rgb = std::array<uint8_t, 3>;

TEST(Palette, AfterStartUp) {
  MachineReset();
  SetupPalette();
  Snapshot p = Snapshot::Take();
  const std::pair<int, Rgb> entries[] = {
      {0, {0, 0, 0}},      {1, {0, 0, 0}},    {2, {0, 0, 0}},     {3, {31, 31, 63}},
      {4, {1, 1, 1}},      {5, {1, 1, 1}},    {67, {16, 16, 16}}, {128, {32, 32, 32}},
      {129, {0, 0, 32}},   {132, {0, 0, 33}}, {194, {8, 8, 48}},  {254, {15, 15, 63}},
      {255, {63, 63, 63}},
  };
  // The grey entries fit index / 4, so 67 gives 16. The blue ones fit 32 + (index - 128) / 4 with
  // red and green at (index - 128) / 8, so 194 gives 48 and 8. Adding 127 to a picture pixel of 67
  // gives 194, which is how the logo tint moves grey into the blue ramp.
  for (const auto& [index, rgb] : entries) EXPECT_EQ(p.Color(index), rgb) << index;
  // The two ramps: grey steps of one every four entries, then red and green
  // 0-15 under a blue of 32-63, each component rising and never jumping.
  for (int i = 5; i <= 254; ++i) {
    if (i == 129) continue;  // where the grey ramp ends and the blue one starts
    const Rgb before = p.Color(i - 1), here = p.Color(i);
    for (int c = 0; c < 3; ++c) {
      EXPECT_GE(here[c], before[c]) << i;
      EXPECT_LE(here[c], before[c] + 1) << i;
    }
    EXPECT_EQ(here[0], here[1]) << i;
    if (i <= 128) {
      EXPECT_EQ(here[0], here[2]) << i;
    }
  }
  int greyOnes = 0;
  for (int i = 4; i <= 128; ++i) greyOnes += p.Color(i) == Rgb({1, 1, 1});
  EXPECT_EQ(greyOnes, 4) << "entries 4-7 are grey 1";
}

TEST(Palette, DacKeepsSixBitsAndAdvancesByItself) {
  MachineReset();
  OutPort(kDacWriteIndexPort, 255);
  // Only the low six bits count: 0x7F becomes 63, 0xC1 becomes 1 and 0x40 becomes 0. Three writes
  // fill an entry, then the index moves on and wraps from 255 to 0.
  const uint8_t writes[] = {0x7F, 0xC1, 0x40, 5, 6, 7};  // entry 255, then entry 0
  for (uint8_t w : writes) OutPort(kDacDataPort, w);
  Snapshot p = Snapshot::Take();
  EXPECT_EQ(p.Color(255), Rgb({63, 1, 0}));
  EXPECT_EQ(p.Color(0), Rgb({5, 6, 7}));
}

// How a run ends for a scripted keyboard.
struct KeyCase {
  const char* name;
  // What the keyboard port reads until the first scripted key replaces it.
  uint8_t portInit;
  std::vector<VirtualKey> keys;
  // A frame limit for runs that no key ends. The cases that leave it at 0 end through the
  // keyboard.
  uint32_t stopAfter;
  size_t frames;  // records made
  bool farewell;
};

// gtest finds this overload and prints the case name in failure messages instead of the raw bytes
// of the struct.
void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

class Keyboard : public testing::TestWithParam<KeyCase> {};

TEST_P(Keyboard, EndsTheRunWhereItShould) {
  const KeyCase& c = GetParam();
  VirtualRun run;
  run.portInit = c.portInit;
  run.keys = c.keys;
  run.stopAfterFrame = c.stopAfter;
  run.card = false;
  CaptureResult r = Capture(run);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.records, c.frames);
  EXPECT_EQ(r.textMode, c.farewell);
  EXPECT_EQ(r.output, c.farewell ? FarewellBytes() : "");
}

// A key is a frame number and the port value from then on. A 1 ends the run at the frame that
// reads it, with the farewell. A 0 counts only at the read after a line's last frame and ends the
// run without one: set at frame 60 or at 65, it stops the run after 64 records. The 0 at frame 6
// is replaced at frame 7, before that read, so it has no effect.
INSTANTIATE_TEST_SUITE_P(
    Cases, Keyboard,
    testing::Values(
        KeyCase{"EscHeldFromTheStart", 156, {{1, 1}}, 0, 1, true},
        KeyCase{"EscAtFrame10", 156, {{10, 1}}, 0, 10, true},
        KeyCase{"EscReleasedBeforeTheRead", 156, {{5, 1}, {5, 129}}, 100, 100, false},
        KeyCase{
            "OtherKeysAtAFramesRead", 156, {{3, 0x1C}, {4, 0x39}, {6, 0}, {7, 129}}, 70, 70, false},
        KeyCase{"OneAtTheEndOfLineReadIsSeenByTheNextFrame", 156, {{65, 1}}, 0, 65, true},
        KeyCase{"ZeroAtTheEndOfLineRead", 156, {{60, 0}}, 0, 64, false},
        KeyCase{"ZeroFromTheStartOfFrame65", 156, {{65, 0}}, 0, 64, false},
        KeyCase{"ZeroAtTheSecondLinesEnd", 156, {{129, 0}}, 0, 128, false},
        KeyCase{"ZeroBeforeAnyKey", 0, {}, 0, 64, false},
        KeyCase{"NoKeysRunOn", 156, {}, 300, 300, false}),
    [](const testing::TestParamInfo<KeyCase>& param) { return param.param.name; });

TEST(Keyboard, EscSkipsThatFramesFadeButShowsItsPicture) {
  // Frame 3 is the first of fade step 1: had its fade run, colour 1 would
  // be (1, 1, 2).
  VirtualRun run;
  // Frame 3 is still recorded, but with the colours of fade step 0. This suite is separate from
  // the parameterised one above, which gtest registers as Cases/Keyboard.
  run.keys = {{3, 1}};
  run.card = false;
  CaptureResult esc = Capture(run);
  ASSERT_EQ(esc.records, 3u);
  run.keys = {};
  run.stopAfterFrame = 3;
  CaptureResult plain = Capture(run);
  ASSERT_EQ(plain.records, 3u);
  const Snapshot &last = esc.Record(3), &full = plain.Record(3);
  EXPECT_EQ(last.Color(1), Rgb({0, 0, 0}));
  EXPECT_EQ(last.Color(2), Rgb({31, 31, 63}));
  EXPECT_EQ(full.Color(1), Rgb({1, 1, 2}));
  EXPECT_TRUE(std::equal(full.video.begin(), full.video.end(), last.video.begin()));
}

TEST(Intro, FirstFramesLayout) {
  VirtualRun run;
  run.stopAfterFrame = 2;
  run.card = false;
  CaptureResult r = Capture(run);
  ASSERT_EQ(r.records, 2u);
  const Snapshot& f = r.Record(1);
  for (int x = 0; x < 320; ++x) {
    EXPECT_EQ(f.Pixel(x, 184), 255);
    for (int y : {185, 186, 195, 196, 199}) EXPECT_EQ(f.Pixel(x, y), 0) << x << "," << y;
  }
  int texels = 0, logo = 0;
  for (int y = 0; y < 184; ++y) {
    for (int x = 0; x < 320; ++x) {
      uint8_t p = f.Pixel(x, y);
      // Picture pixels are odd, 5 to 67. The logo adds 127, which makes them even, 132 to 194, so
      // range and parity together tell tinted from plain.
      ASSERT_TRUE((p >= 5 && p <= 67 && p % 2 == 1) || (p >= 132 && p <= 194 && p % 2 == 0));
      (p < 128 ? texels : logo)++;
    }
  }
  EXPECT_GT(logo, 5000);
  EXPECT_GT(texels, logo);
  int band = 0;
  for (int y = 187; y < 195; ++y) {
    for (int x = 0; x < 320; ++x) band += f.Pixel(x, y) == 1;
  }
  EXPECT_GT(band, 50);  // the board's name, in colour 1
  EXPECT_EQ(f.Color(255), Rgb({63, 63, 63}));
}

TEST(Intro, OnePassOfTheTableShowsEveryLineInItsColour) {
  VirtualRun run;
  // 36 rows of 64 frames make 2304, and one more line shows row 0 after the wrap. The filter picks
  // the first frame of each line, so band() may ask only for frames 1, 65, 129 and so on, though
  // the record count still covers all frames.
  run.stopAfterFrame = 2304 + 64;
  run.card = false;
  CaptureResult r = Capture(run, {}, [](uint32_t frame) { return frame % 64 == 1; });
  ASSERT_EQ(r.records, 2368u);
  // The band of the first frame of line L holds line L in colour 1 + L % 2,
  // and after the wrap row 0 comes back in colour 1 exactly as at first.
  auto band = [&](size_t frame) {
    const std::vector<uint8_t>& v = r.Record(uint32_t(frame)).video;
    return std::vector<uint8_t>(v.begin() + 187 * 320, v.end());
  };
  std::vector<uint8_t> first = band(1), again = band(2305);
  // On its return row 0 is drawn over row 35, which is in colour 2, so its pixels may be 1 or 3.
  // At first there was nothing below it and they were plain 1.
  for (size_t i = 0; i < first.size(); ++i) {
    ASSERT_EQ(first[i] == 1, again[i] == 1 || again[i] == 3) << i;
  }
  for (int line = 0; line < 36; ++line) {
    uint8_t color = uint8_t(1 + line % 2);
    std::vector<uint8_t> b = band(1 + 64 * line);
    bool empty = TextTable[line][0] == 0;
    size_t lit = std::count(b.begin(), b.end(), color) + std::count(b.begin(), b.end(), 3);
    // An empty row must show none of its own colour. Row 4 would use colour 1, but the band still
    // holds row 3 in colour 2.
    EXPECT_EQ(lit == 0, empty) << line;
  }
}

TEST(Intro, AllocationFailureReportsError203BeforeTheModeSwitch) {
  VirtualRun run;
  run.refuseAllocation = true;
  CaptureResult r = Capture(run);
  EXPECT_EQ(r.exitCode, 203);
  // rfind from position 0 tests for a prefix. The text between this prefix and the ending is not
  // compared.
  EXPECT_EQ(r.output.rfind("Runtime error 203 at ", 0), 0u) << r.output;
  EXPECT_EQ(r.output.substr(r.output.size() - 3), ".\r\n");
  EXPECT_EQ(r.records, 0u);
  EXPECT_EQ(machineVideoMode, 0) << "the display never left its start mode";
}

TEST(Intro, IsTheSameOnEveryRun) {
  VirtualRun run;
  // Far enough to pass two line changes, at frames 65 and 129. Both runs share one process, so
  // state left over from the first would show up in the second.
  run.stopAfterFrame = 130;
  run.card = false;
  CaptureResult a = Capture(run), b = Capture(run);
  ASSERT_EQ(a.records, 130u);
  ASSERT_EQ(b.records, 130u);
  for (uint32_t k = 1; k <= 130; ++k) {
    ASSERT_EQ(a.Record(k).video, b.Record(k).video) << k;
    ASSERT_EQ(a.Record(k).palette, b.Record(k).palette) << k;
  }
}

}  // namespace
