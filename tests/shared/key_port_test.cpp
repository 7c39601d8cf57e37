// The key rule of every host that takes key events, through the shared key
// port: what the intro's reads of the port see of a burst of taps, taps
// inside a frame, a tap across a read, a press inside a wait, a held key and
// Esc latched.
#include "hosts/shared/key_port.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/host.h"

namespace {

constexpr uint8_t kEsc = 0x01;
constexpr uint8_t kEscUp = 0x81;
constexpr uint8_t kA = 0x1E;
constexpr uint8_t kAUp = 0x9E;
constexpr uint8_t kB = 0x30;
constexpr uint8_t kBUp = 0xB0;
constexpr uint8_t kStart = kKeyboardPortAtStart;

// What happens to the port, in order, as a host meets it: a key event from
// the outside world, the end of a BiosWait or of a frame that the intro's
// read of the port follows, the end of a BiosWait that no read follows (the
// card search's), or Esc latched.
struct Step {
  enum Kind { kKey, kWait, kFrame, kSearchWait, kLatch } kind;
  uint8_t code = 0;
};
Step Key(uint8_t code) { return {Step::kKey, code}; }
const Step kWaitEnds{Step::kWait};
const Step kFrameEnds{Step::kFrame};
const Step kSearchWaitEnds{Step::kSearchWait};
const Step kLatchEsc{Step::kLatch};

struct KeyCase {
  std::string name;
  std::vector<Step> steps;
  // The port after each wait and each frame: what the intro's next read sees.
  std::vector<uint8_t> reads;
};

void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

std::vector<Step> Join(std::vector<Step> a, const std::vector<Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<Step> Repeat(Step step, int count) { return std::vector<Step>(count, step); }

// `count` taps (press, release) of different keys from 0x10 on, with no
// read between: what a burst from xdotool or a stalled host gives.
std::vector<Step> Taps(int count) {
  std::vector<Step> steps;
  for (int i = 0; i < count; ++i) {
    const auto code = static_cast<uint8_t>(0x10 + i);
    steps.push_back(Key(code));
    steps.push_back(Key(static_cast<uint8_t>(code | 0x80)));
  }
  return steps;
}

std::vector<KeyCase> Cases() {
  return {
      // A burst of taps, then Esc held: the first read after the press sees
      // Esc, however many taps came before it.
      {"BurstThenHeldEscIsSeenAtTheFirstRead",
       Join(Taps(20), {Key(kEsc), kFrameEnds, kFrameEnds}),
       {kEsc, kEsc}},
      {"BurstThenHeldEscInsideAWaitIsSeenWhenItEnds",
       Join(Taps(20), {Key(kEsc), kWaitEnds, kFrameEnds}),
       {kEsc, kEsc}},
      {"BurstAcrossReadsThenHeldEsc",
       Join(Join(Taps(7), {kFrameEnds}), Join(Taps(7), {Key(kEsc), kFrameEnds})),
       {0x16, kEsc}},
      // Taps inside one frame: the newest is shown once, press then release.
      {"ATapInsideAFrameIsSeenOncePressThenRelease",
       {kFrameEnds, Key(kEsc), Key(kEscUp), kFrameEnds, kFrameEnds, kFrameEnds},
       {kStart, kEsc, kEscUp, kEscUp}},
      {"TapsInsideAFrameShowTheNewest",
       {Key(kA), Key(kAUp), Key(kB), Key(kBUp), kFrameEnds, kFrameEnds},
       {kB, kBUp}},
      {"ATapsReleaseGivesWayToANewerEvent",
       {Key(kA), Key(kAUp), kFrameEnds, Key(kB), kFrameEnds, kFrameEnds},
       {kA, kB, kB}},
      {"ATapAfterAPendingReleaseIsSeenInTurn",
       {Key(kA), Key(kAUp), kFrameEnds, Key(kB), Key(kBUp), kFrameEnds, kFrameEnds},
       {kA, kB, kBUp}},
      // A tap across a read: each read sees the event that stands.
      {"ATapAcrossAReadIsSeenOnce",
       {Key(kA), kFrameEnds, Key(kAUp), kFrameEnds, kFrameEnds},
       {kA, kAUp, kAUp}},
      {"AHeldKeysReleaseIsSeenAsItIs",
       Join(Join({Key(kA)}, Repeat(kFrameEnds, 3)), {Key(kAUp), kFrameEnds}),
       {kA, kA, kA, kAUp}},
      // Inside a wait (the card search, the fade) the same rule: the read
      // after the wait sees the press, the next its release.
      {"APressInAWaitIsSeenWhenItEnds",
       {kWaitEnds, Key(kEsc), kWaitEnds, kFrameEnds},
       {kStart, kEsc, kEsc}},
      {"ATapInAWaitIsSeenWhenItEndsAndItsReleaseNext",
       {kWaitEnds, Key(kEsc), Key(kEscUp), kWaitEnds, kFrameEnds, kFrameEnds},
       {kStart, kEsc, kEscUp, kEscUp}},
      // The card search's waits: no read follows them, so a tap in one is
      // still there for the first frame's read, its release for the next.
      {"ATapInTheCardSearchIsSeenByTheFirstFrame",
       {kSearchWaitEnds, Key(kEsc), Key(kEscUp), kSearchWaitEnds, kSearchWaitEnds, kFrameEnds,
        kFrameEnds},
       {kEsc, kEscUp}},
      {"ATapAcrossTheCardSearchsWaitsIsSeenByTheFirstFrame",
       {Key(kEsc), kSearchWaitEnds, kSearchWaitEnds, Key(kEscUp), kSearchWaitEnds, kFrameEnds,
        kFrameEnds},
       {kEsc, kEscUp}},
      {"APressHeldThroughTheCardSearchIsSeenByTheFirstFrame",
       {Key(kA), Key(kAUp), Key(kEsc), kSearchWaitEnds, kSearchWaitEnds, kFrameEnds},
       {kEsc}},
      // A held key stays in the port until its release; key repeats change
      // nothing.
      {"AHeldKeyStaysInThePortOverFramesUntilItsRelease",
       Join(Join({Key(kA)}, Repeat(kFrameEnds, 2)),
            {Key(kA), Key(kA), kFrameEnds, Key(kAUp), kFrameEnds}),
       {kA, kA, kA, kAUp}},
      {"NothingReachesThePortBeforeARead", {Key(kA), Key(kAUp)}, {}},
      {"ZeroIsNoKey", {Key(0), kFrameEnds, kWaitEnds}, {kStart, kStart}},
      // Esc latched (the window closed, a stop signal) wins for good.
      {"EscLatchedHoldsOneForGood",
       {Key(kA), kLatchEsc, Key(kAUp), kFrameEnds, Key(kB), kWaitEnds, kFrameEnds},
       {kEsc, kEsc, kEsc}},
      {"EscLatchedDropsAPendingRelease",
       {Key(kA), Key(kAUp), kFrameEnds, kLatchEsc, kFrameEnds},
       {kA, kEsc}},
  };
}

class KeyRule : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyRule, ThePortSeenByTheIntrosReads) {
  const KeyCase& c = GetParam();
  MachineSetKeyboardPort(kStart);
  KeyPort keys;
  std::vector<uint8_t> reads;
  for (const Step& step : c.steps) {
    switch (step.kind) {
      case Step::kKey:
        keys.Push(step.code);
        break;
      case Step::kWait:
      case Step::kFrame:
        keys.Deliver();
        reads.push_back(InPort(kKeyboardDataPort));
        break;
      case Step::kSearchWait:
        keys.Deliver();
        break;
      case Step::kLatch:
        keys.LatchEsc();
        EXPECT_EQ(InPort(kKeyboardDataPort), kEsc) << "Esc at once, before anything pending";
        break;
    }
  }
  EXPECT_EQ(reads, c.reads);
  if (c.reads.empty()) {
    EXPECT_EQ(InPort(kKeyboardDataPort), kStart);
  }
}

INSTANTIATE_TEST_SUITE_P(Events, KeyRule, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<KeyCase>& param) {
                           return param.param.name;
                         });

}  // namespace
