// A video file's container through FFmpeg's muxer, written through an
// output file (all or nothing, as every output): its streams, each with the
// encoder that feeds it, the packets in interleaved order, and the
// trailer. It also keeps the video's one failure: the first is reported,
// naming the file, and every later step gives up.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <string>

#include "capture/output_file.h"
#include "capture/video_kinds.h"

// An encoder and the stream it writes to.
struct VideoStream {
  const AVCodec* codec = nullptr;
  AVCodecContext* encoder = nullptr;
  AVStream* stream = nullptr;
};

// FFmpeg's text for an error code.
std::string AvErrorText(int error);

class VideoContainer {
 public:
  VideoContainer() = default;
  ~VideoContainer();
  VideoContainer(const VideoContainer&) = delete;
  VideoContainer& operator=(const VideoContainer&) = delete;

  // Makes the muxer of the kind. False (reported) on failure.
  bool Create(const std::string& path, const VideoKindTraits& traits);

  // A new stream with the encoder found by name and a context for it, to
  // be set up and then opened with OpenStream. False (reported) on failure.
  bool AddStream(const char* encoderName, const char* what, VideoStream* stream);
  // Opens the stream's encoder once its context is set up, and gives the
  // stream the encoder's parameters.
  bool OpenStream(VideoStream* stream, const char* what);

  // Opens the file and writes the header, once every stream is there.
  bool Start();

  // Writes one packet of the stream, in the encoder's time base; takes it.
  bool Write(AVPacket* packet, const VideoStream& stream, const char* what);

  // Writes the trailer, once every packet is written.
  bool WriteTrailer();
  // Writes out what the muxer still buffers and gives the file its name.
  bool Commit();

  // The file is left without a name.
  void Abandon() { file_.Abandon(); }

  // Reports the failure (the first only) and gives false.
  bool Fail(const std::string& what, int error);
  bool failed() const { return failed_; }

 private:
  std::string path_;
  const VideoKindTraits* traits_ = nullptr;
  OutputFile file_;
  AVFormatContext* format_ = nullptr;
  AVIOContext* io_ = nullptr;
  bool failed_ = false;
};
