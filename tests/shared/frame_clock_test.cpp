// The frame clock of a real-time host, on a fake clock: deadlines that
// never drift, stalls caught up, long stops restarted.
#include "hosts/shared/frame_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>

#include "platform/display_record.h"

namespace {

constexpr int64_t kPeriodNs = FrameClock::kPeriodNs;  // 14,268,184 ns
constexpr int64_t kStartNs = 5'000'000'000;

constexpr int64_t kFramesPerKilosecond = kVgaFramesPerKilosecond;

// Frame n's deadline when the clock started at kStartNs.
int64_t DueNs(int64_t n) { return kStartNs + n * 1'000'000'000'000 / kFramesPerKilosecond; }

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
    EXPECT_EQ(clock.NextDeadline(next), finished + 2'000'000'000'000 / kFramesPerKilosecond);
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
  int64_t expectedBehindFrames;  // frames fewer than the refresh rate x t at the end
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
  const int64_t expected = (now - kStartNs) * kFramesPerKilosecond / 1'000'000'000'000;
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
    if (n % kFramesPerKilosecond == 0 || n % kFramesPerKilosecond == 1 || n == 1'000'000) {
      // Exactly n periods, however many epochs of 1000 s have passed.
      ASSERT_EQ(due, DueNs(n)) << "frame " << n;
    }
  }
  EXPECT_EQ(due - kStartNs, 14'268'184'801'529) << "10^6 frames take 14,268.18 s";
}

}  // namespace
