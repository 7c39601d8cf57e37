// The video module's one entry: the FFmpeg writer, made for the program
// that loaded the module (video_module.h).
#include "capture/video_module.h"
#include "capture/video_writer.h"

extern "C" __attribute__((visibility("default"))) CaptureOutput* NOVARIS_VIDEO_FACTORY(
    const VideoWriterRequest& request) {
  return new VideoWriter(request.path, request.kind, request.size, request.quality);
}
