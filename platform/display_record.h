// What the display shows at one moment, as one record: display memory,
// then the palette. The capture's dump files, the web page's snapshots and
// the tests' expected frames are all made of these records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

// The palette: 256 entries of red, green and blue, 6-bit components.
inline constexpr size_t kPaletteBytes = 256 * 3;

// The VGA's refresh in the 256-colour mode: 70.086 frames a second, kept
// as a whole number of frames every 1,000 s so that frame times stay exact.
inline constexpr uint64_t kVgaFramesPerKilosecond = 70086;
inline constexpr double kVgaRefreshHz = kVgaFramesPerKilosecond / 1000.0;

struct DisplayRecord {
  uint8_t video[kScreenBytes];
  uint8_t palette[kPaletteBytes];
};
inline constexpr size_t kDisplayRecordBytes = sizeof(DisplayRecord);
static_assert(kDisplayRecordBytes == kScreenBytes + kPaletteBytes, "a record has no padding");
