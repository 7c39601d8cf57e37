// The --video output: every intro frame as one video frame and the card's
// sound over the same run, through FFmpeg's libraries, of one of the kinds
// in video_kinds.h. Times count in video ticks (ticks.h); the sound starts
// at the run's first sample.
//
// Frames are made ready on worker threads (video_pictures.h), then encoded
// and written in order on one thread of their own, with the sound
// (video_sound.h), into the container (video_container.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "capture/options.h"
#include "capture/output.h"

class VideoWriter : public CaptureOutput {
 public:
  // `size` and `quality` matter for the scaled kinds only.
  VideoWriter(std::string path, VideoKind kind, Size size, VideoQuality quality);
  ~VideoWriter() override;  // abandons the file unless finished
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;

  bool Open() override;
  bool TakesSound() const override { return true; }
  // The machine's display, shown from the frame's tick on (or the tick
  // after the last frame's, when that is later). Every tick has a frame:
  // where the display went up later, the picture before is repeated.
  void AddFrame(const CapturedFrame& frame) override;
  void AddSound(const int16_t* stereo, size_t frames) override;
  // Ends the picture with the sound (the last picture repeated until then),
  // flushes the encoders, writes the trailer and gives the file its name.
  bool Finish(const RunEnd& end) override;
  void Fail() override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};
