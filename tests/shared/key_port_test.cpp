// The key rule of every host that takes key events, through the shared key
// port: what the intro's reads of the port see of events that come inside a
// wait, inside a frame, of a held key, a full queue and Esc latched.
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
constexpr uint8_t kStart = kKeyboardPortAtStart;

// What happens to the port, in order, as a host meets it: a key event from
// the outside world, the end of a BiosWait, a FrameDone, or Esc latched.
struct Step {
  enum Kind { kKey, kWait, kFrame, kLatch } kind;
  uint8_t code = 0;
};
Step Key(uint8_t code) { return {Step::kKey, code}; }
const Step kWaitEnds{Step::kWait};
const Step kFrameEnds{Step::kFrame};
const Step kLatchEsc{Step::kLatch};

struct KeyCase {
  std::string name;
  std::vector<Step> steps;
  // The port after each wait and each frame: what the intro's next read sees.
  std::vector<uint8_t> reads;
  int waitingAtEnd = 0;
};

void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

// `count` presses of different keys, from `first` on, with no frame between.
std::vector<Step> Presses(uint8_t first, int count) {
  std::vector<Step> steps;
  for (int i = 0; i < count; ++i) steps.push_back(Key(static_cast<uint8_t>(first + i)));
  return steps;
}

std::vector<Step> Join(std::vector<Step> a, const std::vector<Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<Step> Repeat(Step step, int count) { return std::vector<Step>(count, step); }

std::vector<uint8_t> Codes(uint8_t first, int count) {
  std::vector<uint8_t> codes;
  for (int i = 0; i < count; ++i) codes.push_back(static_cast<uint8_t>(first + i));
  return codes;
}

std::vector<uint8_t> JoinCodes(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

constexpr int kFull = KeyPort::kQueueSize;

std::vector<KeyCase> Cases() {
  return {
      // Inside a wait (the card search, the fade): only the newest stays,
      // as the PC's port holds the last byte its keyboard sent.
      {"EscPressedAndReleasedInsideAWaitIsNotSeen",
       {kWaitEnds, Key(kEsc), Key(kEscUp), kWaitEnds, kFrameEnds},
       {kStart, kEscUp, kEscUp}},
      {"EscHeldThroughAWaitIsSeenByTheFirstFrame",
       {Key(kEsc), kWaitEnds, kFrameEnds, kFrameEnds},
       {kEsc, kEsc, kEsc}},
      {"EventsLeftFromFramesEnterWithTheWaitsOwnInOrder",
       {Key(kA), Key(kAUp), Key(kEsc), kFrameEnds, Key(kEscUp), kWaitEnds, kFrameEnds},
       {kA, kEscUp, kEscUp}},
      // Inside a frame: each event holds the port for one frame's read.
      {"EscPressedAndReleasedInsideAFrameIsSeenByOneFrame",
       {kFrameEnds, Key(kEsc), Key(kEscUp), kFrameEnds, kFrameEnds, kFrameEnds},
       {kStart, kEsc, kEscUp, kEscUp}},
      // A held key stays in the port until its release.
      {"AHeldKeyStaysInThePortOverFramesUntilItsRelease",
       Join(Join({Key(kA)}, Repeat(kFrameEnds, 4)), {Key(kAUp), kFrameEnds}),
       {kA, kA, kA, kA, kAUp}},
      {"NothingReachesThePortBeforeAFrameOrAWaitEnds", {Key(kA), Key(kAUp)}, {}, 2},
      {"ZeroIsNoKey", {Key(0), kFrameEnds, kWaitEnds}, {kStart, kStart}},
      // A full queue drops the newest events.
      {"AFullQueueInAFrameDropsTheNewestAndDeliversTheRestOneAFrame",
       Join(Presses(0x10, kFull + 3), Repeat(kFrameEnds, kFull + 1)),
       JoinCodes(Codes(0x10, kFull), {static_cast<uint8_t>(0x10 + kFull - 1)})},
      {"AFullQueueInAWaitEndsHoldingTheNewestKept",
       Join(Presses(0x10, kFull + 3), {kWaitEnds, kFrameEnds}),
       {static_cast<uint8_t>(0x10 + kFull - 1), static_cast<uint8_t>(0x10 + kFull - 1)}},
      // Esc latched (the window closed, a stop signal) wins for good.
      {"EscLatchedHoldsOneForGood",
       {Key(kA), kLatchEsc, Key(kAUp), kFrameEnds, Key(0x30), kWaitEnds, kFrameEnds},
       {kEsc, kEsc, kEsc}},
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
        keys.DeliverAll();
        EXPECT_EQ(keys.Waiting(), 0) << "a wait leaves nothing waiting";
        reads.push_back(InPort(kKeyboardDataPort));
        break;
      case Step::kFrame:
        keys.DeliverOne();
        reads.push_back(InPort(kKeyboardDataPort));
        break;
      case Step::kLatch:
        keys.LatchEsc();
        EXPECT_EQ(InPort(kKeyboardDataPort), kEsc) << "Esc at once, before anything queued";
        break;
    }
  }
  EXPECT_EQ(reads, c.reads);
  EXPECT_EQ(keys.Waiting(), c.waitingAtEnd);
  if (c.reads.empty()) {
    EXPECT_EQ(InPort(kKeyboardDataPort), kStart);
  }
}

INSTANTIATE_TEST_SUITE_P(Events, KeyRule, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<KeyCase>& param) {
                           return param.param.name;
                         });

}  // namespace
