#include "capture/recording_span.h"

#include <algorithm>

#include "capture/ticks.h"
#include "platform/host.h"

RecordingSpan::RecordingSpan(uint32_t fromFrame) : started_(fromFrame <= 1) {
  start_.frame = std::max<uint32_t>(fromFrame, 1);
}

bool RecordingSpan::FrameEnded(uint32_t frame, uint64_t nanos) {
  if (started_ || frame + 1 != start_.frame) return false;
  // The card's sample clock counts whole samples due by a time, as the
  // virtual host advances it.
  start_.soundClock = nanos * kMusicSampleRate / 1'000'000'000u;
  baseTick_ = NanosToTicks(nanos);
  started_ = true;
  return true;
}

size_t RecordingSpan::SoundToSkip(size_t frames) {
  const uint64_t at = soundClock_;
  soundClock_ += frames;
  if (!started_) return frames;
  if (at >= start_.soundClock) return 0;
  return static_cast<size_t>(std::min<uint64_t>(frames, start_.soundClock - at));
}
