// The kinds of video file the capture writes, chosen by the name's ending,
// and what each one is made of, in one table:
//
//   .mkv   FFV1 in RGB, 320 x 200 with pixels of 5:6 (shown at 4:3), and
//          FLAC: lossless, the frames equal the display and palette
//   .mp4   H.264 in yuv420p and AAC, scaled with crisp pixels (1440 x 1080
//          unless told) so that chroma subsampling does not smear the text
//   .webm  VP9 and Opus, scaled the same way
#pragma once

#include <cstdint>
#include <string>

enum class VideoKind { kNone, kMatroska, kMp4, kWebm };

// A private option of an encoder or a muxer, as FFmpeg names it.
struct NamedOption {
  const char* name;
  const char* value;
};

struct VideoKindTraits {
  VideoKind kind;
  const char* ending;     // of the file's name, in lower case
  const char* container;  // FFmpeg's muxer
  // The picture: the lossless kind has the screen's own 320 x 200 frames,
  // each encoded on its own on a worker thread; the others are scaled to
  // the size asked for, converted to yuv420p and encoded in order.
  const char* pictureEncoder;
  bool lossless;
  NamedOption pictureOptions[5];  // up to the first null name
  int pictureThreads;             // the encoder's own threads: 0 its choice, -1 one a core
  bool rateByQualityAlone;        // no bit rate asked of the encoder, only the quality
  int keyFrameInterval;           // in frames
  unsigned workerLimit;           // threads preparing the pictures, at most
  // Whether the container keeps the last frame's own length. Otherwise
  // every frame lasts one tick there, and the last picture is shown once
  // more at the end so that it lasts as long as the sound.
  bool keepsLastFrameLength;
  // The sound.
  const char* soundEncoder;
  int soundRate;         // 0: the card's own
  bool floatSound;       // planar float samples, else interleaved 16-bit
  int64_t soundBitRate;  // 0: the encoder's own
  // The muxer's options when the file cannot seek (a pipe, a device).
  NamedOption unseekableOptions[2];
};

// The kind a file's name asks for (its ending, in any case), or null.
const VideoKindTraits* VideoKindOfName(const std::string& path);

// The kind's row; kNone has none.
const VideoKindTraits& TraitsOf(VideoKind kind);

// Every ending, as "A, B, C".
std::string VideoEndings();
