/*
 * Steps the picture part of the intro frame by frame and checks the zoom, angle and logo position
 * it leaves, the off-screen buffer and the display. FrameStep works on the global intro, which the
 * fixture points at its own buffer. The overlay tests call OverlayLogo on small made-up masks and
 * pictures, and the last test checks the real mask's contents.
 */
#include "picture/frame.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/harness.h"

namespace {

// FrameStep from the state start-up leaves, on a display of known bytes.
class Frames : public testing::Test {
 protected:
  void SetUp() override {
    MachineReset();
    // A known fill, so that bytes which no drawing step touched can be recognised afterwards.
    buffer.assign(kOffscreenBytes, 0xAB);
    StartIntroGlobals(buffer.data());
  }
  std::vector<uint8_t> buffer;
};

TEST_F(Frames, FirstFrame) {
  FrameStep();
  EXPECT_EQ(intro.zoom, 126);
  EXPECT_EQ(intro.angle, 1);
  EXPECT_EQ(intro.logoY, 26);
  EXPECT_TRUE(intro.logoDown);
  // What was rendered: zoom 127 at angle 0, the logo at row offset 26.
  std::vector<uint8_t> expected(kOffscreenBytes, 0xAB);
  // Sends the rotozoom pass to the second buffer, so the frame is rebuilt from its parts and
  // compared byte for byte, untouched filler included. It has to come after FrameStep, which draws
  // through the same pointer. Zoom and angle already hold the next frame's values by then, hence
  // the literal 127 and 0, while logoY still holds the row just drawn.
  intro.bufferSegment = expected.data();
  RotozoomPassScalar(kCentreU, kCentreV, 0, 127);
  OverlayLogo(LogoMask, expected.data() + kLogoOrigin + 320 * 26);
  EXPECT_EQ(buffer, expected);
  EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + kPictureBytes, machineVideo));
}

TEST_F(Frames, SwingAndBounceTurningPoints) {
  // Frames count from 1; each entry is the state FrameStep leaves behind.
  struct Turn {
    int frame;
    uint8_t renderedZoom, zoom, angle;
  };
  // Zoom starts at 127 and falls by one a frame, reaching 2 at frame 125, then climbs for 148
  // frames to 150 at frame 273. Frame 274 renders that 150 and leaves 149. The whole swing repeats
  // after 296 frames.
  const Turn turns[] = {
      {125, 3, 2, 125},      // brings zoom to 2: both steps flip
      {126, 2, 3, 124},      // renders zoom 2 at angle 125
      {274, 150, 149, 234},  // renders zoom 150 at angle 233
      {422, 2, 3, 124},
  };
  struct Bounce {
    int frame;
    uint16_t logoY;
    bool down;
  };
  // From 26 at frame 1 the logo needs 28 more steps to reach 54, at frame 29, then 54 steps each
  // way between 54 and 0.
  const Bounce bounces[] = {
      {29, 54, false}, {30, 53, false}, {83, 0, true}, {84, 1, true}, {137, 54, false}};
  size_t nextTurn = 0, nextBounce = 0;
  for (int frame = 1; frame <= 422; ++frame) {
    uint8_t zoomBefore = intro.zoom;
    FrameStep();
    // The two move in opposite directions, so their sum is fixed modulo 256. At frame 274 it is
    // 234 + 149 = 383, which leaves 127.
    ASSERT_EQ((intro.angle + intro.zoom) % 256, 127) << frame;
    // The cursor moves on only when its entry's frame comes up, so both tables must be in rising
    // frame order. The counts checked after the loop catch an entry that was passed over.
    if (nextTurn < std::size(turns) && turns[nextTurn].frame == frame) {
      const Turn& t = turns[nextTurn++];
      EXPECT_EQ(zoomBefore, t.renderedZoom) << frame;
      EXPECT_EQ(intro.zoom, t.zoom) << frame;
      EXPECT_EQ(intro.angle, t.angle) << frame;
    }
    if (nextBounce < std::size(bounces) && bounces[nextBounce].frame == frame) {
      const Bounce& b = bounces[nextBounce++];
      EXPECT_EQ(intro.logoY, b.logoY) << frame;
      EXPECT_EQ(bool(intro.logoDown), b.down) << frame;
    }
    ASSERT_GE(intro.zoom, 2);
    ASSERT_LE(intro.zoom, 150);
    ASSERT_LE(intro.logoY, 54);
  }
  EXPECT_EQ(nextTurn, std::size(turns));
  EXPECT_EQ(nextBounce, std::size(bounces));
}

TEST_F(Frames, LeavesTheRowsBelowThePictureAlone) {
  // A pattern that varies from byte to byte, so a fill or a shifted copy would be noticed.
  for (size_t i = kPictureBytes; i < kScreenBytes; ++i) machineVideo[i] = uint8_t(i * 7);
  for (int i = 0; i < 60; ++i) FrameStep();
  for (size_t i = kPictureBytes; i < kScreenBytes; ++i) ASSERT_EQ(machineVideo[i], uint8_t(i * 7));
  for (size_t i = kPictureBytes; i < kOffscreenBytes; ++i) ASSERT_EQ(buffer[i], 0xAB);
}

TEST(LogoOverlay, AnyNonzeroMaskByteTintsByExactly127) {
  std::vector<uint8_t> mask(kLogoMaskBytes, 0), picture(kLogoShownBytes + 8, 0);
  // The mask value itself must not affect the sum: 1, 2, 128 and 255 all add 127. The sum is kept
  // to a byte, so 129 + 127 wraps to 0.
  const std::pair<uint8_t, uint8_t> cases[] = {{1, 5}, {2, 67}, {128, 33}, {255, 129}, {0, 5}};
  for (size_t i = 0; i < std::size(cases); ++i) {
    mask[i * 100] = cases[i].first;
    picture[i * 100] = cases[i].second;
  }
  OverlayLogo(mask.data(), picture.data());
  for (size_t i = 0; i < std::size(cases); ++i) {
    uint8_t tint = cases[i].first != 0 ? 127 : 0;
    EXPECT_EQ(picture[i * 100], uint8_t(cases[i].second + tint)) << i;
  }
}

TEST(LogoOverlay, ReadsOnlyRowsZeroTo122AndNotRow122sLastByte) {
  // The picture is as large as the whole mask, so a tint past the last shown byte would land
  // inside it and turn a 9 into 136.
  std::vector<uint8_t> mask(kLogoMaskBytes, 0), picture(kLogoMaskBytes, 9);
  for (size_t k = kLogoShownBytes; k < kLogoMaskBytes; ++k) mask[k] = 1;  // rows 122 end - 125
  mask[kLogoShownBytes - 1] = 1;                                          // last byte read
  OverlayLogo(mask.data(), picture.data());
  EXPECT_EQ(picture[kLogoShownBytes - 1], 9 + 127);
  for (size_t k = kLogoShownBytes; k < kLogoMaskBytes; ++k) ASSERT_EQ(picture[k], 9) << k;
}

TEST(LogoMask, HoldsOnlyZeroAndOneAndEndsInTwoZeros) {
  size_t set = 0;
  for (uint8_t byte : LogoMask) {
    ASSERT_LE(byte, 1);
    // Adding the bytes counts the set pixels, since the check before it has ruled out values above
    // 1.
    set += byte;
  }
  EXPECT_GT(set, 5000u);
  EXPECT_EQ(LogoMask[kLogoMaskBytes - 1], 0);
  EXPECT_EQ(LogoMask[kLogoMaskBytes - 2], 0);
  // Set pixels lie in columns 6 to 315, with both ends reached.
  int lowest = 320, highest = -1;
  for (size_t k = 0; k < kLogoMaskBytes - 2; ++k) {
    if (LogoMask[k] == 0) continue;
    lowest = std::min(lowest, int(k % 320));
    highest = std::max(highest, int(k % 320));
  }
  EXPECT_EQ(lowest, 6);
  EXPECT_EQ(highest, 315);
}

}  // namespace
