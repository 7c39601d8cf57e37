// A video's sound track: the card's sound cut into the sound encoder's
// frames (resampled first when the encoder wants another rate, and in the
// encoder's sample format), encoded and written to the container in whole
// frames as it comes, the rest as one short frame at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "capture/video_container.h"

struct SwrContext;

class VideoSound {
 public:
  VideoSound() = default;
  ~VideoSound();
  VideoSound(const VideoSound&) = delete;
  VideoSound& operator=(const VideoSound&) = delete;

  // Once the stream's encoder is open. False (reported) on failure.
  bool Open(const VideoStream& stream, VideoContainer* container);
  // The next sound, interleaved stereo at the card's rate.
  bool Add(const int16_t* stereo, size_t frames);
  // What is still pending, then the encoder drained.
  bool Finish();

 private:
  bool Send(bool flush);
  bool WritePackets();

  VideoStream stream_;
  VideoContainer* container_ = nullptr;
  SwrContext* resampler_ = nullptr;  // when the encoder wants another rate
  std::vector<int16_t> pending_;     // interleaved, at the encoder's rate
  int64_t pts_ = 0;
};
