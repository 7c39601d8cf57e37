// BiosWait for the music benchmarks and tools: card time passes as samples,
// as on the virtual backend. Nothing here waits in real time.
#include "platform/music_player.h"
#include "platform/platform.h"

namespace {
uint64_t pendingMicroUnits = 0;  // microseconds * rate not yet turned into samples
}  // namespace

void BiosWait(uint32_t microseconds) {
  pendingMicroUnits += uint64_t{microseconds} * kMusicSampleRate;
  MusicAdvance(static_cast<size_t>(pendingMicroUnits / 1'000'000));
  pendingMicroUnits %= 1'000'000;
}
