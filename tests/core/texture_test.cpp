/*
 * Checks the picture's background from the bottom up: the random generator, the texture drawn from
 * it, the sine table, the rotozoom steps, and last the passes that fill the screen buffer. The
 * code under test works on globals: randomSeed feeds BuildTexture, which fills Texture, and a pass
 * writes wherever intro.bufferSegment points. Tests that draw random numbers or run a pass
 * therefore reset the globals first. The passes are checked against hand-worked texels, then
 * against the scalar loop.
 */
#include "picture/texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "tests/support/harness.h"

namespace {

// Each call first moves the seed to seed * 134775813 + 1, then scales it: 1 * 32 >> 32 is 0, and
// 134775814 * 32 >> 32 is 1.
TEST(RandomBelow, FirstSeedsAndDrawsFromZero) {
  ResetIntroGlobals();
  EXPECT_EQ(RandomBelow(32), 0);
  EXPECT_EQ(randomSeed, 1u);
  EXPECT_EQ(RandomBelow(32), 1);
  EXPECT_EQ(randomSeed, 134775814u);
  const uint16_t rest[] = {27, 6, 8, 21, 10, 5};
  for (uint16_t expected : rest) EXPECT_EQ(RandomBelow(32), expected);
}

TEST(RandomBelow, IsTheTopBitsOfTheSeedProduct) {
  ResetIntroGlobals();
  randomSeed = 0xFFFFFFFEu;  // next seed 0xFFFFFFFE * 134775813 + 1 mod 2^32
  uint32_t next = 0xFFFFFFFEu * 134775813u + 1u;
  EXPECT_EQ(RandomBelow(1000), static_cast<uint16_t>((uint64_t{next} * 1000) >> 32));
  EXPECT_EQ(RandomBelow(1), 0);
}

TEST(BuildTexture, FillsColumnByColumnFromSeedZero) {
  ResetIntroGlobals();
  BuildTexture();
  // A texel is twice a draw below 32, plus 5: the draws 0, 1, 27, 6 give 5, 7, 59, 17. They run
  // down column 0 although Texture is stored row by row.
  const uint8_t column0[] = {5, 7, 59, 17, 21, 47, 25, 15};
  const uint8_t row0[] = {5, 59, 37, 23, 47, 15, 29, 9};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(Texture[i * 32], column0[i]) << "row " << i;
    EXPECT_EQ(Texture[i], row0[i]) << "column " << i;
  }
  EXPECT_EQ(Texture[31 * 32 + 31], 19);
  for (uint8_t texel : Texture) {
    EXPECT_EQ(texel % 2, 1);
    EXPECT_GE(texel, 5);
    EXPECT_LE(texel, 67);
  }
}

TEST(SineTable, Samples) {
  const std::pair<int, int> samples[] = {{0, 0},   {32, 181},   {64, 256},  {96, 181},
                                         {128, 0}, {192, -256}, {319, 256}, {160, -181}};
  for (auto [index, value] : samples) EXPECT_EQ(SineTable[index], value) << index;
  // The 64 entries past the full turn let a byte angle be read a quarter turn on without wrapping:
  // 255 + 64 = 319.
  for (int i = 256; i < 320; ++i) EXPECT_EQ(SineTable[i], SineTable[i - 256]) << i;
  for (int i = 0; i < 128; ++i) EXPECT_EQ(SineTable[i + 128], -SineTable[i]) << i;
}

TEST(RotozoomSteps, RoundTowardMinusInfinityAndQuarterTurns) {
  struct Case {
    uint8_t angle, zoom;
    RotozoomSteps steps;
  };
  // At full sine or cosine, zoom 128 gives 1024 in u (256 * 128 / 32) but 256 in v (256 * 128 /
  // 128). At angle 127, zoom 1, the sine is just above zero, so dvPerPixel is 0 while duPerRow,
  // from its negative, is -1; truncation would give 0.
  const Case cases[] = {
      {0, 128, {1024, 0, 0, 256}},    {64, 128, {0, 256, -1024, 0}}, {0, 0, {0, 0, 0, 0}},
      {127, 1, {-8, 0, -1, -2}},      {129, 1, {-8, -1, 0, -2}},     {125, 2, {-16, 0, -2, -4}},
      {192, 255, {0, -510, 2040, 0}},
  };
  for (const Case& c : cases) {
    RotozoomSteps s = StepsFor(c.angle, c.zoom);
    EXPECT_EQ(s.duPerPixel, c.steps.duPerPixel) << int(c.angle) << "/" << int(c.zoom);
    EXPECT_EQ(s.dvPerPixel, c.steps.dvPerPixel) << int(c.angle) << "/" << int(c.zoom);
    EXPECT_EQ(s.duPerRow, c.steps.duPerRow) << int(c.angle) << "/" << int(c.zoom);
    EXPECT_EQ(s.dvPerRow, c.steps.dvPerRow) << int(c.angle) << "/" << int(c.zoom);
  }
}

class Rotozoom : public testing::Test {
 protected:
  void SetUp() override {
    ResetIntroGlobals();
    BuildTexture();
    // Texels are odd and at most 67, so a byte still 0xEE was never written.
    buffer.assign(kOffscreenBytes, 0xEE);
    intro.bufferSegment = buffer.data();
  }
  uint8_t At(int x, int row) const { return buffer[row * 320 + x]; }
  // Arguments must not be negative, since % would then give a negative index.
  static uint8_t Texel(int column, int row) { return Texture[(row % 32) * 32 + column % 32]; }
  std::vector<uint8_t> buffer;
};

TEST_F(Rotozoom, AngleZeroZoom128) {
  RotozoomPass(0, 0, 0, 128);
  // Texel columns two pixels wide, column 0 at pixels 159 and 160; one
  // texel row per screen row, row 0 at screen row 100.
  const std::pair<int, int> columns[] = {{159, 0}, {160, 0},  {161, 1},
                                         {162, 1}, {157, 31}, {158, 31}};
  for (auto [x, column] : columns) EXPECT_EQ(At(x, 100), Texel(column, 0)) << x;
  EXPECT_EQ(At(159, 101), Texel(0, 1));
  EXPECT_EQ(At(159, 99), Texel(0, 31));
  for (int row = 0; row < 184; ++row) {
    for (int x = 0; x < 320; ++x) {
      // 48 and 28 are -80 and -100 wrapped by 128, which keeps both indices positive: x 159 gives
      // 80 + 48 = 128, column 0.
      ASSERT_EQ(At(x, row), Texel((x + 1) / 2 + 48, row + 28)) << x << "," << row;
    }
  }
}

TEST_F(Rotozoom, AngleSixtyFourZoom128) {
  RotozoomPass(0, 0, 64, 128);
  EXPECT_EQ(At(159, 100), Texel(0, 0));
  EXPECT_EQ(At(160, 100), Texel(0, 1));
  EXPECT_EQ(At(161, 100), Texel(0, 2));
  // u falls by 1024 a row and wraps at 16 bits: 0xFC00 and 0xF800 are both column 31, 0xF400 is
  // column 30.
  EXPECT_EQ(At(159, 101), Texel(31, 0));
  EXPECT_EQ(At(159, 102), Texel(31, 0));
  EXPECT_EQ(At(159, 103), Texel(30, 0));
}

TEST_F(Rotozoom, ZoomZeroShowsTheCentreTexelEverywhere) {
  RotozoomPass(0x5A00, 0x0700, 77, 0);
  const uint8_t centre = Texel(0x5A00 >> 11, 7);
  for (size_t i = 0; i < kPictureBytes; ++i) ASSERT_EQ(buffer[i], centre) << i;
}

TEST_F(Rotozoom, PivotShowsTheCentreAndRowsPastThePictureStayUntouched) {
  const uint16_t centreU = 0x3456, centreV = 0x9ABC;
  const uint8_t centre = Texel(centreU >> 11, (centreV >> 8) % 32);
  for (int angle = 0; angle < 256; angle += 5) {
    for (int zoom = 0; zoom < 256; zoom += 17) {
      RotozoomPass(centreU, centreV, static_cast<uint8_t>(angle), static_cast<uint8_t>(zoom));
      ASSERT_EQ(At(159, 100), centre) << angle << "/" << zoom;
    }
  }
  for (size_t i = kPictureBytes; i < kOffscreenBytes; ++i) ASSERT_EQ(buffer[i], 0xEE) << i;
}

// Each path forced in turn against the scalar reference; the chosen one is
// whichever this processor runs.
TEST_F(Rotozoom, EveryPathGivesTheSameFramesAsTheScalarLoop) {
  using Pass = void (*)(uint16_t, uint16_t, uint8_t, uint8_t);
  struct Path {
    const char* name;
    Pass pass;
    bool runs;
  };
  const Path paths[] = {{"chosen", RotozoomPass, true},
                        {"portable", RotozoomPassPortable, true},
                        {"packed", RotozoomPassPacked, true},
                        {"avx2", RotozoomPassAvx2, RotozoomHasAvx2()}};
  std::vector<uint8_t> reference(kOffscreenBytes, 0xEE);
  const uint16_t centres[][2] = {{0, 0}, {0xFFFF, 0x8001}, {0x1234, 0xFEDC}};
  for (const Path& path : paths) {
    SCOPED_TRACE(path.name);
    if (!path.runs) {
      std::printf("this processor has no AVX2: the %s path is not run\n", path.name);
      continue;
    }
    for (auto& centre : centres) {
      for (int angle = 0; angle < 256; ++angle) {
        for (int zoom : {0, 1, 2, 77, 127, 150, 255}) {
          intro.bufferSegment = reference.data();
          RotozoomPassScalar(centre[0], centre[1], uint8_t(angle), uint8_t(zoom));
          intro.bufferSegment = buffer.data();
          // Refilled before each pass, so pixels a path skips cannot match by way of an earlier
          // frame.
          std::fill(buffer.begin(), buffer.end(), 0xEE);
          path.pass(centre[0], centre[1], uint8_t(angle), uint8_t(zoom));
          ASSERT_EQ(buffer, reference) << angle << "/" << zoom;
        }
      }
    }
  }
}

}  // namespace
