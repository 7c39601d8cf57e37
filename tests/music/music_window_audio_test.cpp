// The window backend's sound output on SDL's dummy audio driver (which
// calls back in real time without a sound card), and without any driver.
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>

#include "hosts/shared/sdl_audio.h"
#include "machine/fm_card.h"
#include "machine/music_inspect.h"
#include "tests/support/music_fixture.h"

namespace {

using music_test::FakeWait;

// Waits up to two seconds of real time for the sound thread to run ticks.
bool TicksAdvance(uint64_t count) {
  const uint64_t start = MusicTicks();
  for (int i = 0; i < 2000 && MusicTicks() < start + count; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return MusicTicks() >= start + count;
}

TEST(WindowAudio, WithADeviceTheCardIsPresentAndTheSongPlaysUntilClose) {
  SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
  music_test::FreshMachine(false);
  music_test::SetFakeWait(FakeWait::kSleeps);  // like the window backend
  ASSERT_TRUE(SdlAudioOpen());
  EXPECT_TRUE(FmCardPresent());
  ASSERT_EQ(MusicDetect(0), 0x388);
  const music_test::HscModule module = music_test::DemoModule();
  MusicStart(module.Bytes().data());
  EXPECT_TRUE(TicksAdvance(3));
  EXPECT_NE(MusicCurrentPosition().row, 0u);
  SdlAudioClose();
  EXPECT_EQ(MusicCurrentState(), MusicState::kIdle);
  EXPECT_FALSE(FmCardPresent());
  // The sound thread has ended: the clock stands still.
  const uint64_t clock = FmCardSampleClock();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(FmCardSampleClock(), clock);
  SdlAudioClose();  // a second close is harmless
  EXPECT_EQ(MusicDetect(0), 255);
}

TEST(WindowAudio, AFailureOnTheSoundThreadSilencesTheSoundAndIsLeftForTheMainThread) {
  SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
  music_test::FreshMachine(false);
  music_test::SetFakeWait(FakeWait::kSleeps);
  ASSERT_TRUE(SdlAudioOpen());
  ASSERT_EQ(MusicDetect(0), 0x388);
  EXPECT_EQ(SdlAudioFailure(), nullptr);
  const music_test::HscModule module = music_test::DemoModule();
  MusicStart(module.Bytes().data());
  // The song's first register write inside a tick fails as an allocation
  // would, on SDL's audio thread.
  std::atomic<int> thrown{0};
  FmCardSetWriteObserver([&thrown](uint64_t, uint8_t, uint8_t) {
    ++thrown;
    throw std::bad_alloc();
  });
  const char* failure = nullptr;
  for (int i = 0; i < 2000 && failure == nullptr; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    failure = SdlAudioFailure();
  }
  ASSERT_NE(failure, nullptr) << "the failure reached the main thread";
  EXPECT_NE(std::string(failure).find("out of memory"), std::string::npos) << failure;
  // From then on the thread makes silence and no more card time.
  const uint64_t ticks = MusicTicks();
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(thrown.load(), 1);
  EXPECT_EQ(MusicTicks(), ticks);
  FmCardSetWriteObserver({});
  SdlAudioClose();
  EXPECT_EQ(MusicCurrentState(), MusicState::kIdle);
}

TEST(WindowAudio, WithoutADeviceTheCardIsAbsentAndTheIntroRunsSilent) {
  SDL_setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  music_test::FreshMachine(false);
  music_test::SetFakeWait(FakeWait::kSleeps);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(SdlAudioOpen());
  const std::string message = testing::internal::GetCapturedStderr();
  EXPECT_NE(message.find("no sound output"), std::string::npos);
  EXPECT_FALSE(FmCardPresent());
  EXPECT_EQ(MusicDetect(0), 255);
  EXPECT_EQ(FmCardSampleClock(), 0u);
  SdlAudioClose();
  SdlAudioClose();
}

}  // namespace
