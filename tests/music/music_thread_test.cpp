// The player driven from two threads, as in the window backend: one thread
// makes the sound (and so runs the ticks) while the main thread detects,
// starts, fades and stops. Meant to run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "machine/fm_card.h"
#include "machine/music_inspect.h"
#include "tests/support/music_fixture.h"

namespace {

using music_test::FakeWait;
using music_test::FreshMachine;

// Makes sound in 512-frame buffers until told to stop, a buffer every
// half millisecond or so: faster than real time, with gaps between buffers
// as an audio callback has.
class SoundThread {
 public:
  SoundThread()
      : thread_([this] {
          std::vector<int16_t> buffer(2 * 512);
          while (!stop_) {
            MusicRender(buffer.data(), 512);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
          }
        }) {}
  ~SoundThread() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(MusicThreads, ControlCallsWhileAnotherThreadRenders) {
  const music_test::HscModule module = music_test::DemoModule();
  FreshMachine();
  // Only the detections write the timer registers, and only these values:
  // a song write landing between a detection's register number and its
  // data would show up here.
  std::atomic<int> strayTimerWrites{0};
  std::atomic<int> songWrites{0};
  FmCardSetWriteObserver([&](uint64_t, uint8_t reg, uint8_t value) {
    if (reg >= 0x02 && reg <= 0x04) {
      const bool expected = (reg == 0x02 && value == 0xFF) ||
                            (reg == 0x04 && (value == 0x60 || value == 0x80 || value == 0x21));
      if (!expected) ++strayTimerWrites;
    } else {
      ++songWrites;
    }
  });
  music_test::SetFakeWait(FakeWait::kSleeps);
  {
    SoundThread sound;
    EXPECT_EQ(MusicDetect(0), 0x388);
    for (int round = 0; round < 5; ++round) {
      MusicStart(module.Bytes().data());
      EXPECT_EQ(MusicDetect(0), 0x388);
      MusicFade();
      EXPECT_EQ(MusicDetect(0x388), 0x388);
      EXPECT_NE(MusicCurrentState(), MusicState::kIdle);
      MusicStop();
      EXPECT_EQ(MusicCurrentState(), MusicState::kIdle);
    }
    // The last song plays on for a while before the sound stops.
    MusicStart(module.Bytes().data());
    const uint64_t ticks = MusicTicks();
    while (MusicTicks() < ticks + 3) std::this_thread::yield();
    EXPECT_EQ(MusicDetect(0), 0x388);
  }
  MusicStop();
  FmCardSetWriteObserver({});
  EXPECT_EQ(strayTimerWrites.load(), 0);
  EXPECT_GT(songWrites.load(), 0);
}

TEST(MusicThreads, RegisterPairsOfTicksAndOfOthersNeverInterleave) {
  // Ticks as fast as they come: card time passes without synthesis, so a
  // tick runs every few microseconds, while this thread writes register
  // pairs as a detection does. A tick coming between a pair's number and
  // its data would take the data into a register of the song's.
  const music_test::HscModule module = music_test::DemoModule();
  FreshMachine();
  constexpr int kPairs = 200000;
  std::atomic<int> timerWrites{0};
  FmCardSetWriteObserver([&](uint64_t, uint8_t reg, uint8_t value) {
    if (reg == 0x04 && value == 0x80) ++timerWrites;
  });
  MusicStart(module.Bytes().data());
  std::atomic<bool> stop{false};
  std::thread ticker([&] {
    while (!stop) MusicAdvance(kMusicSampleRate / 10);
  });
  while (MusicTicks() == 0) std::this_thread::yield();
  // Both sides at work together: at least kPairs pairs and 20,000 ticks.
  int pairs = 0;
  while (pairs < kPairs || MusicTicks() < 20000) {
    FmCardWritePair(kFmDefaultBase, 0x04, 0x80);
    ++pairs;
  }
  stop = true;
  ticker.join();
  MusicStop();
  FmCardSetWriteObserver({});
  EXPECT_EQ(timerWrites.load(), pairs);
}

}  // namespace
