// The driven intro (hosts/shared/driven.h) on its own: without keys it goes
// round the advert table for ever, as the screensaver needs; its end comes
// out as a status; a stop in the middle of a wait unwinds it cleanly; and
// it runs once for each load. Each test is a process of its own (one run
// in each).
#include "hosts/shared/driven.h"

#include <gtest/gtest.h>

#include "band/band.h"
#include "platform/host.h"

namespace {

char programName[] = "novaris";
char* programArgv[] = {programName, nullptr};

// The frames of one pass of the advert table: each line fades in over
// kLineFadeSteps steps of two frames.
constexpr uint64_t kPassFrames = uint64_t{kTextRows} * kLineFadeSteps * 2;

TEST(Driven, GoesRoundTheAdvertTableWithoutKeys) {
  DrivenRun run;
  run.card = false;  // as the screensaver runs without --sound
  run.sound = false;
  ASSERT_TRUE(DrivenStart(run, 1, programArgv));
  for (uint64_t k = 0; k < 2 * kPassFrames + 100; ++k) {
    ASSERT_EQ(DrivenRunFrame(), DrivenStatus::kFrame) << "ended after " << k << " frames";
    size_t frames = 1;
    DrivenSound(&frames);
    ASSERT_EQ(frames, 0u);
  }
  EXPECT_TRUE(DrivenRunning());
  EXPECT_EQ(machineVideoMode, kGraphicsMode);
  DrivenStop();
  EXPECT_FALSE(DrivenRunning());
}

TEST(Driven, EndsWithAStatusAfterEsc) {
  DrivenRun run;
  ASSERT_TRUE(DrivenStart(run, 1, programArgv));
  for (int k = 0; k < 50; ++k) ASSERT_EQ(DrivenRunFrame(), DrivenStatus::kFrame);
  DrivenLatchEsc();
  uint64_t fade = 0;
  size_t sound = 0;
  while (DrivenRunFrame() == DrivenStatus::kFrame) {
    size_t frames = 0;
    DrivenSound(&frames);
    sound += frames;
    ASSERT_LT(++fade, 1000u) << "no end after Esc";
  }
  // The song's two seconds of fading, at the display's rate and the card's.
  EXPECT_GE(fade, 140u);
  EXPECT_GE(sound, 2u * kMusicSampleRate - 1000);
  EXPECT_FALSE(DrivenRunning());
  EXPECT_EQ(DrivenExitCode(), 0);
  EXPECT_EQ(machineVideoMode, kTextMode);
  EXPECT_EQ(DrivenRunFrame(), DrivenStatus::kEnded);
  EXPECT_FALSE(DrivenStart(run, 1, programArgv)) << "a second run in one load";
}

TEST(Driven, StopsInTheMiddleOfAWait) {
  DrivenRun run;
  ASSERT_TRUE(DrivenStart(run, 1, programArgv));
  for (int k = 0; k < 20; ++k) ASSERT_EQ(DrivenRunFrame(), DrivenStatus::kFrame);
  DrivenPushKey(1);  // Esc: the next frame reads it, then the fade's wait
  for (int k = 0; k < 30; ++k) ASSERT_EQ(DrivenRunFrame(), DrivenStatus::kFrame);
  const uint64_t shown = DrivenFramesShown();
  DrivenStop();
  EXPECT_FALSE(DrivenRunning());
  EXPECT_EQ(DrivenExitCode(), 0);
  EXPECT_EQ(DrivenFramesShown(), shown);
  // Stopped inside the wait: the farewell never came.
  EXPECT_EQ(machineVideoMode, kGraphicsMode);
  EXPECT_EQ(DrivenRunFrame(), DrivenStatus::kEnded);
  DrivenStop();  // nothing to stop: nothing happens
}

}  // namespace
