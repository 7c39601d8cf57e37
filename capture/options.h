// The capture program's command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "capture/video_kinds.h"
#include "hosts/virtual/virtual.h"

struct Size {
  int width = 0;
  int height = 0;
};

struct Options {
  VirtualRun run;
  std::string dumpPath, pngDir, songPath, wavPath, videoPath, droPath, vgmPath;
  uint32_t every = 1;
  Size pngSize;  // 0 x 0: the screen's own 320 x 200
  VideoKind videoKind = VideoKind::kNone;
  Size videoSize{1440, 1080};  // of the scaled kinds (.mp4, .webm)
  std::vector<std::string> introArgs{"novaris"};
  // What a recording keeps of the run and how.
  bool videoSizeGiven = false;  // else the previews take their own
  VideoQuality videoQuality = VideoQuality::kShare;
  bool loudnessGiven = false;  // else the card's samples as they are
  double loudness = 0;         // integrated, in LUFS
  uint32_t fromFrame = 1;      // the first frame written
};

// Parses the command line; a bad option prints a message and the usage on
// standard error and exits with code 2. --help prints the usage and exits 0.
Options ParseOptions(int argc, char** argv);

// The frame the run ends in when the options fix it (--frames, an Esc
// key), else 0.
uint32_t KnownLastFrame(const Options& options);
