// The video module's one entry: the writer of the kind asked for, made for
// the program that loaded the module (video_module.h).
#include "capture/gif_writer.h"
#include "capture/video_module.h"
#include "capture/video_writer.h"
#include "capture/webp_writer.h"

extern "C" __attribute__((visibility("default"))) CaptureOutput* NOVARIS_VIDEO_FACTORY(
    const VideoWriterRequest& request) {
  switch (TraitsOf(request.kind).writer) {
    case VideoWriterKind::kGif:
      return new GifWriter(request.path, request.size);
    case VideoWriterKind::kWebp:
      return new WebpWriter(request.path, request.size);
    case VideoWriterKind::kFfmpeg:
      break;
  }
  return new VideoWriter(request.path, request.kind, request.size, request.quality);
}
