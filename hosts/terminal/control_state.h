// What the bytes written to the terminal so far leave open: an escape or
// control sequence begun and not finished, a control string (DCS, APC,
// OSC, PM, SOS: a sixel or kitty image) not terminated, a synchronized
// update (CSI ? 2026 h) not ended. Leaving the terminal closes exactly
// these, so that a terminal never sees a terminator with no string open or
// an update's end with no start.
//
// Plain data and no allocation: a signal handler may read it and write
// what closes it.
#pragma once

#include <cstddef>
#include <cstdint>

struct ControlState {
  uint8_t phase = 0;  // ground, escape, CSI, string, ESC inside a string
  bool osc = false;   // the open string is an OSC, which BEL also ends
  bool syncOpen = false;
  uint8_t paramLength = 0;
  char params[8] = {};  // the open CSI's parameters, as far as they fit
};

// Follows `count` bytes written after those `state` describes.
void ControlTrack(ControlState& state, const char* bytes, size_t count);

// The bytes that close what `state` leaves open (at most kControlClosingMax,
// none when nothing is open): ST for a string, CAN for an unfinished
// sequence, then the end of a synchronized update begun.
inline constexpr size_t kControlClosingMax = 16;
size_t ControlClosing(const ControlState& state, char* out);
