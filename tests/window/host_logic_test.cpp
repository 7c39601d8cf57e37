// The host logic a real-time host runs, without a display: the frame clock,
// the key port and the picture's place in the window.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "hosts/shared/frame_clock.h"
#include "hosts/shared/key_port.h"
#include "hosts/shared/picture_layout.h"
#include "machine/machine.h"

namespace {

constexpr int64_t kPeriodNs = FrameClock::kPeriodNs;  // 14,268,184 ns
// A start other than zero, so that a deadline worked out without it would fail.
constexpr int64_t kStartNs = 5'000'000'000;

// Frame n's deadline when the clock started at kStartNs.
int64_t DueNs(int64_t n) { return kStartNs + n * 1'000'000'000'000 / 70086; }

// The first call starts the schedule at the time it is given and returns the deadline one period
// later. Each later call takes the time a frame finished.
TEST(FrameClock, FirstFrameIsDueAtOnceAndTheNextOnePeriodLater) {
  FrameClock clock;
  EXPECT_EQ(clock.NextDeadline(kStartNs), DueNs(1));
  EXPECT_EQ(DueNs(1) - kStartNs, kPeriodNs);
  EXPECT_EQ(clock.NextDeadline(DueNs(1)), DueNs(2));
}

// One stall, measured from the fourth deadline, and the outcome expected of it.
struct LateCase {
  const char* name;
  int64_t lateNs;        // how long after its deadline frame 5 finished
  bool keepsSchedule;    // frame 6 at its own deadline, or the clock restarts
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LateCase. Without it a failure would print the struct's raw bytes.
void PrintTo(const LateCase& c, std::ostream* out) { *out << c.name; }

class FrameClockLate : public testing::TestWithParam<LateCase> {};

TEST_P(FrameClockLate, CatchesUpWithinOnePeriodAndRestartsAfterLongerStalls) {
  const LateCase& c = GetParam();
  FrameClock clock;
  int64_t now = kStartNs;
  // Each call is made exactly at the deadline before it, so the clock has now handed out DueNs(4).
  for (int n = 1; n <= 4; ++n) now = clock.NextDeadline(now);
  // The step from DueNs(4) to DueNs(5) is 14,268,185 ns, because the dropped fractions add up. A
  // lateness of kPeriodNs therefore ends 1 ns before DueNs(5) and keeps the schedule.
  const int64_t finished = DueNs(4) + c.lateNs;
  const int64_t next = clock.NextDeadline(finished);
  if (c.keepsSchedule) {
    EXPECT_EQ(next, DueNs(5));
    EXPECT_EQ(clock.NextDeadline(next), DueNs(6));
  } else {
    EXPECT_EQ(next, finished) << "after a stall the next frame is due at once";
    EXPECT_EQ(clock.NextDeadline(next), finished + kPeriodNs) << "and the schedule starts there";
  }
}

// The last argument turns each case's name into part of the test's name, so the names must be
// unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Stalls, FrameClockLate,
    testing::Values(LateCase{"OnTime", 0, true}, LateCase{"HalfAPeriodLate", kPeriodNs / 2, true},
                    LateCase{"NextDeadlineJustReached", kPeriodNs, true},
                    LateCase{"PastTheNextDeadline", 2 * kPeriodNs + 10, false},
                    LateCase{"StoppedForASecond", 1'000'000'000, false}),
    [](const testing::TestParamInfo<LateCase>& param) { return std::string(param.param.name); });

// Adding the truncated kPeriodNs each time would lose about 0.8 ns a frame, or 801,529 ns over the
// million.
TEST(FrameClock, DeadlinesNeverDriftOverAMillionFramesAndAcrossTheEpoch) {
  FrameClock clock;
  int64_t due = clock.NextDeadline(kStartNs);
  for (int64_t n = 2; n <= 1'000'000; ++n) {
    due = clock.NextDeadline(due);
    // 70086 periods last exactly 1000 s, so these are the frames on that boundary and just after
    // it, where an error in carrying over would show.
    if (n % 70086 == 0 || n % 70086 == 1 || n == 1'000'000) {
      // Exactly n periods of 1000/70086 s, however many epochs have passed.
      ASSERT_EQ(due, DueNs(n)) << "frame " << n;
    }
  }
  EXPECT_EQ(due - kStartNs, 14'268'184'801'529) << "10^6 frames take 14,268.18 s";
}

// The 777 ns put the second call off the old schedule, so a clock that kept its old start would
// give a different deadline.
TEST(FrameClock, RestartStartsTheScheduleAfresh) {
  FrameClock clock;
  clock.NextDeadline(kStartNs);
  clock.Restart();
  EXPECT_EQ(clock.NextDeadline(kStartNs + 777), kStartNs + 777 + kPeriodNs);
}

// The port is a global that outlives each test, so it is set back every time. The queue needs no
// reset, as GoogleTest builds a new fixture for each test.
class KeyPortTest : public testing::Test {
 protected:
  void SetUp() override { machineKeyboardPort = kKeyboardPortAtStart; }
  KeyPort keys;
};

// Push only queues a code, and each Deliver moves at most one to the port. That keeps a quick
// press from being overwritten by its release.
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
  // Three codes more than fit. The survivors must be the oldest, counting up from 0x10. The codes
  // have to stay within a byte, so this holds for a queue size up to 240.
  for (int i = 0; i < KeyPort::kQueueSize + 3; ++i) keys.Push(static_cast<uint8_t>(0x10 + i));
  EXPECT_EQ(keys.Waiting(), KeyPort::kQueueSize);
  for (int i = 0; i < KeyPort::kQueueSize; ++i) {
    keys.Deliver();
    EXPECT_EQ(machineKeyboardPort, 0x10 + i);
  }
}

// Latching writes the port directly, without waiting for a Deliver, and from then on no queued or
// new code may change it.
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

// The 3 x 1 window shows both roundings: a height of 1 allows a width of 1.33, which becomes 1,
// and the 2 columns left over put the picture at x = 1.
TEST(PictureLayout, TheLargestCentred4By3PictureAndBarsThatFillTheRest) {
  const LayoutCase cases[] = {
      {960, 720, {0, 0, 960, 720}},      // the default window: no bars
      {1000, 700, {33, 0, 933, 700}},    // wide: bars left and right; 933.3 rounds down
      {1001, 700, {34, 0, 933, 700}},    // an odd width splits the bars 34 / 34
      {640, 700, {0, 110, 640, 480}},    // tall: bars above and below
      {641, 700, {0, 109, 641, 481}},    // 480.75 rounds up; the odd 219 rows split 109 / 110
      {1920, 1080, {240, 0, 1440, 1080}},
      {320, 240, {0, 0, 320, 240}},      // the smallest window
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
    // Both bars are always counted, so one that is not needed must have no area, as with 960 x
    // 720.
    EXPECT_EQ(bars[0].w * bars[0].h + bars[1].w * bars[1].h + p.w * p.h, c.width * c.height)
        << "bars and picture tile the output";
    // A negative size could cancel out in the sum above, so the sizes are checked on their own.
    EXPECT_GE(bars[0].w, 0);
    EXPECT_GE(bars[1].w, 0);
    EXPECT_GE(bars[0].h, 0);
    EXPECT_GE(bars[1].h, 0);
  }
}

// The factor is the smallest whole number that makes the screen at least as large as the picture:
// 933 over 320 gives 3, and 961 gives 4. A texture limit lowers it, so 2880 over 320 drops from 9
// to 6, as 2048 / 320 is 6.4. A limit of 0 means none, and the factor stays at least 1 even when
// the limit is below the screen size.
TEST(PictureLayout, PrescaleReachesThePictureWithinTheLargestTexture) {
  struct Case {
    int picture, screen, maxTexture, factor;
  } cases[] = {
      {960, 320, 0, 3},     {933, 320, 0, 3},    {961, 320, 0, 4},  {700, 200, 0, 4},
      {2880, 320, 0, 9},    {2880, 320, 2048, 6}, {100, 320, 0, 1}, {5000, 320, 200, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PrescaleFactor(c.picture, c.screen, c.maxTexture), c.factor)
        << c.picture << " over " << c.screen << " within " << c.maxTexture;
  }
}

}  // namespace
