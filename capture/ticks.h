// The capture's clock for pictures: video ticks of 1000/70,086 s, one VGA
// refresh, the time base of every video the capture writes. Virtual time
// and sample counts convert to ticks to the nearest, in exact integers.
#pragma once

#include <cstdint>

#include "platform/display_record.h"
#include "platform/host.h"

inline int64_t NanosToTicks(uint64_t nanos) {
  const unsigned __int128 scaled = static_cast<unsigned __int128>(nanos) * kVgaFramesPerKilosecond;
  return static_cast<int64_t>((scaled + 500'000'000'000u) / 1'000'000'000'000u);
}

inline int64_t SamplesToTicks(uint64_t samples) {
  const unsigned __int128 scaled =
      static_cast<unsigned __int128>(samples) * kVgaFramesPerKilosecond;
  const uint64_t per = uint64_t{kMusicSampleRate} * 1000u;
  return static_cast<int64_t>((scaled + per / 2) / per);
}
