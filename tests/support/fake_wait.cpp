// The platform functions the music code calls, for its tests: BiosWait
// either lets card time pass by making samples, as the virtual backend
// does, or sleeps, as the window backend does.
#include <atomic>
#include <chrono>
#include <thread>

#include "machine/music_inspect.h"
#include "platform/platform.h"
#include "tests/support/music_fixture.h"

namespace {

std::atomic<music_test::FakeWait> waitMode{music_test::FakeWait::kRendersSamples};
uint64_t pendingMicroUnits = 0;  // microseconds * rate not yet turned into samples

}  // namespace

void music_test::SetFakeWait(FakeWait how) {
  waitMode = how;
  pendingMicroUnits = 0;
}

void BiosWait(uint32_t microseconds) {
  if (waitMode == music_test::FakeWait::kSleeps) {
    std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
    return;
  }
  pendingMicroUnits += uint64_t{microseconds} * kMusicSampleRate;
  const uint64_t frames = pendingMicroUnits / 1'000'000;
  pendingMicroUnits %= 1'000'000;
  MusicAdvance(frames);
}
