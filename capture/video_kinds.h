// The kinds of video file the capture writes, chosen by the name's ending,
// and what each one is made of, in one table:
//
//   .mkv   FFV1 in RGB, 320 x 200 with pixels of 5:6 (shown at 4:3), and
//          FLAC: lossless, the frames equal the display and palette
//   .mp4   H.264 in yuv420p and AAC, scaled with crisp pixels (1440 x 1080
//          unless told) so that chroma subsampling does not smear the text;
//          the index before the media, so that players start at once
//   .webm  VP9 and Opus, scaled the same way
//   .gif   an animated preview without sound: every second frame in the
//          exact colours (gif_writer.h)
//   .webp  an animated preview without sound, lossy, 4:3 (webp_writer.h)
//
// Every video runs at one frame a refresh (70.086 a second) to its end.
#pragma once

#include <cstdint>
#include <string>

enum class VideoKind { kNone, kMatroska, kMp4, kWebm, kGif, kWebp };

// How the picture of the lossy kinds trades size against quality; the
// lossless kind is exact in each.
enum class VideoQuality { kArchive, kShare, kSmall };
constexpr int kVideoQualities = 3;

// The quality a name asks for ("archive", "share", "small"); false for
// none of them.
bool VideoQualityOfName(const std::string& name, VideoQuality* quality);
const char* VideoQualityName(VideoQuality quality);

// Which program part writes the kind.
enum class VideoWriterKind { kFfmpeg, kGif, kWebp };

// A private option of an encoder or a muxer, as FFmpeg names it.
struct NamedOption {
  const char* name;
  const char* value;
};

struct VideoKindTraits {
  VideoKind kind;
  const char* ending;  // of the file's name, in lower case
  VideoWriterKind writer;
  bool hasSound;
  const char* container;  // FFmpeg's muxer
  // The picture: the lossless kind has the screen's own 320 x 200 frames,
  // each encoded on its own on a worker thread; the others are scaled to
  // the size asked for, converted to yuv420p and encoded in order.
  const char* pictureEncoder;
  bool lossless;
  // The encoder's options for each quality, up to the first null name.
  NamedOption pictureOptions[kVideoQualities][6];
  int pictureThreads;       // the encoder's own threads: 0 its choice, -1 one a core
  bool rateByQualityAlone;  // no bit rate asked of the encoder, only the quality
  int keyFrameInterval;     // in frames
  unsigned workerLimit;     // threads preparing the pictures, at most
  // The sound.
  const char* soundEncoder;
  int soundRate;         // 0: the card's own
  bool floatSound;       // planar float samples, else interleaved 16-bit
  int64_t soundBitRate;  // 0: the encoder's own
  // The muxer's options when the file can seek and be read back (a
  // regular file), and when it cannot (a pipe, a device).
  NamedOption seekableOptions[2];
  NamedOption unseekableOptions[2];
};

// The kind a file's name asks for (its ending, in any case), or null.
const VideoKindTraits* VideoKindOfName(const std::string& path);

// The kind's row; kNone has none.
const VideoKindTraits& TraitsOf(VideoKind kind);

// Every ending, as "A, B, C".
std::string VideoEndings();
