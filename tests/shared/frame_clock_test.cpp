// The host logic a real-time host runs, without a display: the frame clock,
// the key port and the picture's place in the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>

#include "hosts/shared/frame_clock.h"
#include "hosts/shared/key_port.h"
#include "hosts/shared/picture_layout.h"
#include "machine/machine.h"

namespace {

constexpr int64_t kPeriodNs = FrameClock::kPeriodNs;  // 14,268,184 ns
constexpr int64_t kStartNs = 5'000'000'000;

// Frame n's deadline when the clock started at kStartNs.
int64_t DueNs(int64_t n) { return kStartNs + n * 1'000'000'000'000 / 70086; }

TEST(FrameClock, FirstFrameIsDueAtOnceAndTheNextOnePeriodLater) {
  FrameClock clock;
  EXPECT_EQ(clock.NextDeadline(kStartNs), DueNs(1));
  EXPECT_EQ(DueNs(1) - kStartNs, kPeriodNs);
  EXPECT_EQ(clock.NextDeadline(DueNs(1)), DueNs(2));
}

struct LateCase {
  const char* name;
  int64_t lateNs;      // how long after its deadline frame 4 finished
  bool keepsSchedule;  // frames 5 and 6 at their own deadlines, or the clock restarts
};

void PrintTo(const LateCase& c, std::ostream* out) { *out << c.name; }

class FrameClockLate : public testing::TestWithParam<LateCase> {};

TEST_P(FrameClockLate, KeepsTheScheduleAfterStallsAndRestartsAfterLongStops) {
  const LateCase& c = GetParam();
  FrameClock clock;
  int64_t now = kStartNs;
  for (int n = 1; n <= 4; ++n) now = clock.NextDeadline(now);
  ASSERT_EQ(now, DueNs(4));
  const int64_t finished = DueNs(4) + c.lateNs;
  const int64_t next = clock.NextDeadline(finished);
  if (c.keepsSchedule) {
    EXPECT_EQ(next, DueNs(5)) << "due at its own time, even when that has passed";
    EXPECT_EQ(clock.NextDeadline(finished), DueNs(6));
  } else {
    EXPECT_EQ(next, finished + kPeriodNs) << "after a long stop the clock starts afresh";
    EXPECT_EQ(clock.NextDeadline(next), finished + 2'000'000'000'000 / 70086);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Stalls, FrameClockLate,
    testing::Values(LateCase{"OnTime", 0, true}, LateCase{"HalfAPeriodLate", kPeriodNs / 2, true},
                    LateCase{"NextDeadlineJustReached", kPeriodNs, true},
                    LateCase{"ThreePeriodsLate", 3 * kPeriodNs + 10, true},
                    LateCase{"StalledAFifthOfASecond", 200'000'000, true},
                    LateCase{"StalledHalfASecond", FrameClock::kRestartAfterNs, true},
                    LateCase{"StoppedJustOverHalfASecond", FrameClock::kRestartAfterNs + 1, false},
                    LateCase{"StoppedForASecond", 1'000'000'000, false}),
    [](const testing::TestParamInfo<LateCase>& param) { return std::string(param.param.name); });

// A host on a fake clock: each frame takes kFrameWorkNs to compute; a frame
// whose deadline is still ahead is waited for, one already past is computed
// at once. Once in the minute one frame's work is held up.
constexpr int64_t kFrameWorkNs = 3'000'000;

struct StallCase {
  const char* name;
  int64_t stallAtNs;  // when one frame's work takes `stallNs` longer
  int64_t stallNs;
  int64_t expectedBehindFrames;  // frames fewer than 70.086 x t at the end
};

void PrintTo(const StallCase& c, std::ostream* out) { *out << c.name; }

class FrameClockUnderLoad : public testing::TestWithParam<StallCase> {};

TEST_P(FrameClockUnderLoad, FrameCountFollowsTheWallClockOverAMinute) {
  const StallCase& c = GetParam();
  constexpr int64_t kRunNs = 60'000'000'000;
  FrameClock clock;
  int64_t now = kStartNs;
  int64_t frames = 0;
  int64_t longestBurst = 0;  // frames computed back to back, behind the schedule
  int64_t burst = 0;
  bool stalled = false;
  int64_t due = clock.NextDeadline(now);
  while (now - kStartNs < kRunNs) {
    if (due > now) {
      now = due;  // the host sleeps until the frame is due
      burst = 0;
    } else {
      longestBurst = std::max(longestBurst, ++burst);
    }
    now += kFrameWorkNs;
    if (!stalled && now - kStartNs >= c.stallAtNs) {
      now += c.stallNs;
      stalled = true;
    }
    ++frames;
    due = clock.NextDeadline(now);
  }
  // Frame 0 is shown at the start; frames counts the ones after it.
  const int64_t expected = (now - kStartNs) * 70086 / 1'000'000'000'000;
  EXPECT_NEAR(static_cast<double>(expected - frames), static_cast<double>(c.expectedBehindFrames),
              1.0);
  if (c.expectedBehindFrames == 0) {
    // Catching up gains a period less a frame's work with each frame
    // computed at once, and ends as soon as the schedule is met.
    EXPECT_LE(longestBurst, c.stallNs / (kPeriodNs - kFrameWorkNs) + 2);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Stalls, FrameClockUnderLoad,
    testing::Values(StallCase{"NoStall", 0, 0, 0},
                    StallCase{"TwoPeriods", 10'000'000'000, 2 * kPeriodNs, 0},
                    StallCase{"TwoHundredMs", 20'000'000'000, 200'000'000, 0},
                    StallCase{"HalfASecond", 30'000'000'000,
                              FrameClock::kRestartAfterNs - kFrameWorkNs, 0},
                    // Stopped for 2 s: the clock restarts and the 2 s of frames are not made up.
                    StallCase{"StoppedTwoSeconds", 30'000'000'000, 2'000'000'000, 140}),
    [](const testing::TestParamInfo<StallCase>& param) { return std::string(param.param.name); });

TEST(FrameClock, DeadlinesNeverDriftOverAMillionFramesAndAcrossTheEpoch) {
  FrameClock clock;
  int64_t due = clock.NextDeadline(kStartNs);
  for (int64_t n = 2; n <= 1'000'000; ++n) {
    due = clock.NextDeadline(due);
    if (n % 70086 == 0 || n % 70086 == 1 || n == 1'000'000) {
      // Exactly n periods of 1000/70086 s, however many epochs have passed.
      ASSERT_EQ(due, DueNs(n)) << "frame " << n;
    }
  }
  EXPECT_EQ(due - kStartNs, 14'268'184'801'529) << "10^6 frames take 14,268.18 s";
}

TEST(FrameClock, RestartStartsTheScheduleAfresh) {
  FrameClock clock;
  clock.NextDeadline(kStartNs);
  clock.Restart();
  EXPECT_EQ(clock.NextDeadline(kStartNs + 777), kStartNs + 777 + kPeriodNs);
  EXPECT_EQ(clock.NextDeadline(kStartNs + 777), kStartNs + 777 + 2'000'000'000'000 / 70086);
}

class KeyPortTest : public testing::Test {
 protected:
  void SetUp() override { machineKeyboardPort = kKeyboardPortAtStart; }
  KeyPort keys;
};

TEST_F(KeyPortTest, APressAndReleaseWithinOneFrameAreEachSeenForAFrame) {
  keys.Push(0x1E);  // A pressed
  keys.Push(0x9E);  // and released before the intro looked
  EXPECT_EQ(machineKeyboardPort, kKeyboardPortAtStart) << "nothing reaches the port between frames";
  keys.Deliver();
  EXPECT_EQ(machineKeyboardPort, 0x1E);
  keys.Deliver();
  EXPECT_EQ(machineKeyboardPort, 0x9E);
  keys.Deliver();
  EXPECT_EQ(machineKeyboardPort, 0x9E) << "the port keeps the last code";
}

TEST_F(KeyPortTest, AFullQueueDropsTheNewestAndZeroIsNoKey) {
  keys.Push(0);
  EXPECT_EQ(keys.Waiting(), 0);
  for (int i = 0; i < KeyPort::kQueueSize + 3; ++i) keys.Push(static_cast<uint8_t>(0x10 + i));
  EXPECT_EQ(keys.Waiting(), KeyPort::kQueueSize);
  for (int i = 0; i < KeyPort::kQueueSize; ++i) {
    keys.Deliver();
    EXPECT_EQ(machineKeyboardPort, 0x10 + i);
  }
}

TEST_F(KeyPortTest, EscLatchedHoldsOneForGood) {
  keys.Push(0x1E);
  keys.LatchEsc();
  EXPECT_TRUE(keys.EscLatched());
  EXPECT_EQ(machineKeyboardPort, 1) << "at once, before the queued key";
  keys.Push(0x9C);
  keys.Deliver();
  EXPECT_EQ(machineKeyboardPort, 1) << "neither the queued key nor a later one replaces Esc";
  EXPECT_EQ(keys.Waiting(), 0);
}

struct LayoutCase {
  int width, height;
  PictureRect picture;
};

TEST(PictureLayout, TheLargestCentred4By3PictureAndBarsThatFillTheRest) {
  const LayoutCase cases[] = {
      {960, 720, {0, 0, 960, 720}},    // the default window: no bars
      {1000, 700, {33, 0, 933, 700}},  // wide: bars left and right; 933.3 rounds down
      {1001, 700, {34, 0, 933, 700}},  // an odd width splits the bars 34 / 34
      {640, 700, {0, 110, 640, 480}},  // tall: bars above and below
      {641, 700, {0, 109, 641, 481}},  // 480.75 rounds up; the odd 219 rows split 109 / 110
      {1920, 1080, {240, 0, 1440, 1080}},
      {320, 240, {0, 0, 320, 240}},  // the smallest window
      {3, 1, {1, 0, 1, 1}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    const PictureRect p = FitPicture(c.width, c.height);
    EXPECT_EQ(p.x, c.picture.x);
    EXPECT_EQ(p.y, c.picture.y);
    EXPECT_EQ(p.w, c.picture.w);
    EXPECT_EQ(p.h, c.picture.h);
    PictureRect bars[2];
    BarRects(c.width, c.height, p, bars);
    EXPECT_EQ(bars[0].w * bars[0].h + bars[1].w * bars[1].h + p.w * p.h, c.width * c.height)
        << "bars and picture tile the output";
    EXPECT_GE(bars[0].w, 0);
    EXPECT_GE(bars[1].w, 0);
    EXPECT_GE(bars[0].h, 0);
    EXPECT_GE(bars[1].h, 0);
  }
}

TEST(PictureLayout, PrescaleReachesThePictureWithinTheLargestTexture) {
  struct Case {
    int picture, screen, maxTexture, factor;
  } cases[] = {
      {960, 320, 0, 3},  {933, 320, 0, 3},     {961, 320, 0, 4}, {700, 200, 0, 4},
      {2880, 320, 0, 9}, {2880, 320, 2048, 6}, {100, 320, 0, 1}, {5000, 320, 200, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PrescaleFactor(c.picture, c.screen, c.maxTexture), c.factor)
        << c.picture << " over " << c.screen << " within " << c.maxTexture;
  }
}

}  // namespace
