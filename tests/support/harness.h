// Helpers for running the intro on the virtual backend inside a test.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "driver/intro.h"
#include "hosts/virtual/virtual.h"
#include "machine/machine.h"
#include "tests/support/intro_start.h"

// The display and palette at one moment.
struct Snapshot {
  std::vector<uint8_t> video;
  std::vector<uint8_t> palette;

  static Snapshot Take() {
    return {std::vector<uint8_t>(machineVideo, machineVideo + kScreenBytes),
            std::vector<uint8_t>(machinePalette, machinePalette + kPaletteBytes)};
  }
  std::array<uint8_t, 3> Color(int index) const {
    return {palette[3 * index], palette[3 * index + 1], palette[3 * index + 2]};
  }
  uint8_t Pixel(int x, int y) const { return video[y * kScreenWidth + x]; }
};

// The bytes the exit sequence writes: the two lines of data/farewell.txt,
// the first ended by CR LF LF, the second by CR LF.
std::string FarewellBytes();

struct CaptureResult {
  int exitCode = -1;
  uint32_t records = 0;                 // records the capture tool would write
  std::map<uint32_t, Snapshot> frames;  // the records kept, by frame number
  bool textMode = false;                // whether the run left through text mode
  std::string output;                   // what the intro wrote to standard output

  const Snapshot& Record(uint32_t frame) const { return frames.at(frame); }
};

// Runs the intro from a fresh start and records frames as the capture tool
// does (with a text-mode switch, that frame's record is its last), keeping
// those that keep() selects, or all.
CaptureResult Capture(VirtualRun run, std::vector<std::string> args = {},
                      std::function<bool(uint32_t)> keep = nullptr);
