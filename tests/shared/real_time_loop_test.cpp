// The real-time loop of the window and the terminal against a fake clock:
// which frames are shown on time, late and after a stall, which deadline
// each wait goes to, when key events and a stop request reach the port,
// and the timing stamps.
#include "hosts/shared/real_time_loop.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "hosts/shared/frame_clock.h"
#include "hosts/shared/key_port.h"
#include "platform/host.h"

namespace {

constexpr int64_t kP = FrameClock::kPeriodNs;
constexpr int64_t kMs = 1'000'000;
constexpr uint8_t kEsc = 0x01;
constexpr uint8_t kA = 0x1E;

// The fake world the loop runs in: a clock that moves only when the intro
// works or the loop waits, and a record of what the loop asked.
struct Fake {
  int64_t now = 1'000'000'000;
  std::vector<int64_t> waits;   // the deadlines waited to
  std::vector<uint32_t> shown;  // the frame counts presented
  KeyPort keys;
  int waitsSoFar = 0;
  int latchAtWait = -1;  // the wait in which a stop request comes
  int keyAtWait = -1;    // the wait in which A is pressed
  int pauseAtWait = -1;  // the wait in which the user holds the run paused
  int64_t pauseNs = 0;   // for this long
};
Fake* fake = nullptr;

int64_t FakeNow() { return fake->now; }
void FakePresent(uint32_t frames) { fake->shown.push_back(frames); }
int64_t FakeWaitUntil(int64_t deadline) {
  fake->waits.push_back(deadline);
  if (fake->waitsSoFar == fake->latchAtWait) fake->keys.LatchEsc();
  if (fake->waitsSoFar == fake->keyAtWait) fake->keys.Push(kA);
  int64_t held = 0;
  if (fake->waitsSoFar == fake->pauseAtWait) {
    // Paused at once, for pauseNs, then the wait goes on.
    held = fake->pauseNs;
    fake->now += held;
  }
  ++fake->waitsSoFar;
  if (held == 0 && deadline > fake->now) fake->now = deadline;
  return held;
}

struct LoopCase {
  std::string name;
  std::vector<int64_t> work;  // how long the intro computes each frame before FrameDone
  std::string shown;          // for each frame, 1 when it was presented
  // Each wait's deadline, as periods after the first frame was finished
  // (or after `restartAt`, from the frame the clock restarted at on).
  std::vector<int64_t> deadlines;
  int restartAt = -1;
  bool presentsLateFrames = false;
};

void PrintTo(const LoopCase& c, std::ostream* out) { *out << c.name; }

std::vector<int64_t> Times(int count, int64_t each) { return std::vector<int64_t>(count, each); }
std::vector<int64_t> Join(std::vector<int64_t> a, const std::vector<int64_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<LoopCase> Cases() {
  return {
      {"FramesOnTimeAreEachShownAndDueAPeriodApart", Times(4, 5 * kMs), "1111", {1, 2, 3, 4}},
      // A late frame keeps the schedule: the frames after it are computed
      // at once, unshown, until one is done before the next is due.
      {"ALateFrameIsNotShownAndTheScheduleIsKept",
       {kMs, 2 * kP + kP / 2, kMs, kMs, kMs},
       "10011",
       {1, 2, 3, 4, 5}},
      // Never back on time: a frame still shows every four periods.
      {"AHostThatNeverCatchesUpShowsAFrameEveryFourPeriods",
       Join({kMs}, Times(6, kP + kP / 2)),
       "1010010",
       {1, 2, 3, 4, 5, 6, 7}},
      // A stall shorter than the restart: the frame it held up is shown
      // (nothing was for four periods), then the missed frames are raced
      // through, unshown, back onto the old schedule.
      {"AStallShorterThanTheRestartIsCaughtUp",
       Join({kMs, 30 * kP + kP / 2}, Times(32, 0)),
       "11" + std::string(29, '0') + "111",
       {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,
        18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34}},
      // A stall longer than the restart: the clock starts afresh.
      {"AStallLongerThanTheRestartStartsTheClockAfresh",
       {kMs, kMs, FrameClock::kRestartAfterNs + kP, kMs, kMs},
       "11111",
       {1, 2, 1, 2, 3},
       2},
      // The terminal's writer takes the newest frame: it is given every one.
      {"AHostThatPresentsLateFramesIsGivenEveryFrame",
       {kMs, 2 * kP + kP / 2, kMs, kMs, kMs},
       "11111",
       {1, 2, 3, 4, 5},
       -1,
       true},
  };
}

class Loop : public testing::TestWithParam<LoopCase> {};

TEST_P(Loop, ShowsAndWaitsByTheFrameClock) {
  const LoopCase& c = GetParam();
  Fake world;
  fake = &world;
  RealTimeLoop loop({FakeNow, FakePresent, FakeWaitUntil, c.presentsLateFrames}, &world.keys);
  std::FILE* stamps = std::tmpfile();
  ASSERT_NE(stamps, nullptr);
  loop.StampTo(stamps);
  std::string shown;
  std::vector<int64_t> finishedAt;
  for (int64_t work : c.work) {
    world.now += work;
    finishedAt.push_back(world.now);
    const size_t before = world.shown.size();
    loop.FrameDone();
    if (c.presentsLateFrames) {
      ASSERT_EQ(world.shown.size(), before + 1);
    }
    shown += world.shown.size() > before ? '1' : '0';
  }
  EXPECT_EQ(shown, c.shown);
  EXPECT_EQ(loop.FramesDone(), c.work.size());
  ASSERT_EQ(world.waits.size(), c.deadlines.size());
  for (size_t i = 0; i < world.waits.size(); ++i) {
    const bool restarted = c.restartAt >= 0 && static_cast<int>(i) >= c.restartAt;
    const int64_t start = finishedAt[restarted ? static_cast<size_t>(c.restartAt) : 0];
    const int64_t periods = c.deadlines[i];
    EXPECT_EQ(world.waits[i] - start, periods * FrameClock::kEpochNs / FrameClock::kFramesPerEpoch)
        << "wait " << i;
  }
  // One stamp a frame, numbered, with whether it was shown.
  std::rewind(stamps);
  char line[128];
  std::string stamped;
  uint32_t number = 0;
  while (std::fgets(line, sizeof line, stamps) != nullptr) {
    unsigned n = 0;
    long long t = 0;
    int flag = 0;
    ASSERT_EQ(std::sscanf(line, "novaris-stamp frame %u %lld %d", &n, &t, &flag), 3) << line;
    EXPECT_EQ(n, ++number);
    stamped += flag != 0 ? '1' : '0';
  }
  std::fclose(stamps);
  if (!c.presentsLateFrames) {
    EXPECT_EQ(stamped, c.shown);
  }
  fake = nullptr;
}

INSTANTIATE_TEST_SUITE_P(FakeClock, Loop, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<LoopCase>& param) {
                           return param.param.name;
                         });

RealTimeLoop MakeLoop(Fake& world) {
  fake = &world;
  return RealTimeLoop({FakeNow, FakePresent, FakeWaitUntil}, &world.keys);
}

TEST(LoopKeys, AKeyPressedInAFramesWaitIsInThePortWhenFrameDoneReturns) {
  MachineSetKeyboardPort(kKeyboardPortAtStart);
  Fake world;
  world.keyAtWait = 1;
  RealTimeLoop loop = MakeLoop(world);
  loop.FrameDone();
  EXPECT_EQ(InPort(kKeyboardDataPort), kKeyboardPortAtStart);
  loop.FrameDone();
  EXPECT_EQ(InPort(kKeyboardDataPort), kA);
  fake = nullptr;
}

TEST(LoopKeys, AStopRequestInAWaitHoldsEscFromThatWaitOn) {
  MachineSetKeyboardPort(kKeyboardPortAtStart);
  Fake world;
  world.latchAtWait = 1;
  world.keyAtWait = 2;
  RealTimeLoop loop = MakeLoop(world);
  loop.FrameDone();
  EXPECT_EQ(InPort(kKeyboardDataPort), kKeyboardPortAtStart);
  loop.Wait(1000);
  EXPECT_EQ(InPort(kKeyboardDataPort), kEsc);
  loop.FrameDone();
  EXPECT_EQ(InPort(kKeyboardDataPort), kEsc) << "a key after the stop changes nothing";
  fake = nullptr;
}

TEST(LoopWait, AWaitShowsTheDisplayOnceAndEndsAfterItsLength) {
  Fake world;
  RealTimeLoop loop = MakeLoop(world);
  loop.FrameDone();
  const int64_t from = world.now;
  loop.Wait(250'000);
  ASSERT_EQ(world.waits.size(), 2u);
  EXPECT_EQ(world.waits[1], from + 250 * kMs);
  EXPECT_EQ(world.shown, (std::vector<uint32_t>{1, 1})) << "the frame done so far, shown again";
  fake = nullptr;
}

}  // namespace

// A pause stops the run's time: the wait it came in goes on to its deadline
// moved by the pause, and every frame after it is due that much later, so
// none is late or skipped, however long the pause (even longer than a
// stall that restarts the clock).
TEST(LoopPause, APauseMovesTheDeadlineAndEveryOneAfterIt) {
  auto run = [](int64_t pause) {
    Fake world;
    world.pauseAtWait = 1;
    world.pauseNs = pause;
    RealTimeLoop loop = MakeLoop(world);
    for (int frame = 0; frame < 5; ++frame) loop.FrameDone();
    fake = nullptr;
    return world;
  };
  const Fake unpaused = run(0);
  for (const int64_t pause : {300 * kMs, 2000 * kMs}) {
    const Fake paused = run(pause);
    // The second frame's wait is paused, then waited again to its deadline
    // moved by the pause; every deadline after it moves as much.
    std::vector<int64_t> expected{unpaused.waits[0], unpaused.waits[1]};
    for (size_t i = 1; i < unpaused.waits.size(); ++i)
      expected.push_back(unpaused.waits[i] + pause);
    EXPECT_EQ(paused.waits, expected) << "a pause of " << pause / kMs << " ms";
    EXPECT_EQ(paused.shown, (std::vector<uint32_t>{1, 2, 3, 4, 5})) << "every frame shown";
  }
}

TEST(LoopPause, APauseInAWaitLengthensItByThePause) {
  Fake world;
  world.pauseAtWait = 1;
  world.pauseNs = 700 * kMs;
  RealTimeLoop loop = MakeLoop(world);
  loop.FrameDone();
  const int64_t from = world.now;
  loop.Wait(250'000);
  ASSERT_EQ(world.waits.size(), 3u);
  EXPECT_EQ(world.waits[2], from + 950 * kMs);
  EXPECT_EQ(world.now, from + 950 * kMs);
  fake = nullptr;
}
