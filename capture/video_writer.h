// The --video output: every intro frame as one video frame and the card's
// sound over the same run, through FFmpeg's libraries. Times count in
// ticks of 1000/70,086 s, one VGA refresh; the sound starts at the run's
// first sample.
//
//   .mkv   FFV1 in RGB, 320 x 200 with pixels of 5:6 (shown at 4:3), and
//          FLAC: lossless, the frames equal the display and palette
//   .mp4   H.264 in yuv420p and AAC, scaled with crisp pixels (1440 x 1080
//          unless told) so that chroma subsampling does not smear the text
//   .webm  VP9 and Opus, scaled the same way
//
// Frames are made ready (scaled, converted) on worker threads and encoded
// and written in order on one thread of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "capture/options.h"

class VideoWriter {
 public:
  VideoWriter();
  ~VideoWriter();  // abandons the file unless committed
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;

  // `size` matters for the scaled kinds only. False (reported) on failure.
  bool Open(const std::string& path, VideoKind kind, Size size);

  // The machine's display, shown from `tick` on (later than the last one).
  void AddFrame(int64_t tick);
  // The next sound, interleaved stereo at the card's rate.
  void AddSound(const int16_t* stereo, size_t frames);
  // Ends the picture at `endTick` (the last frame stays up until then),
  // flushes the encoders, writes the trailer and gives the file its name.
  bool Commit(int64_t endTick);

 private:
  struct State;
  std::unique_ptr<State> state_;
};
