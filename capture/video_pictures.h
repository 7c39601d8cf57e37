// A video's pictures, made ready on the worker threads: the display record
// scaled with crisp pixels and converted to the encoder's format (BT.709,
// limited range), or for the lossless kind turned into RGB and encoded
// outright, each frame on its own, by an encoder every worker keeps.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdint>

#include "capture/options.h"
#include "capture/video_kinds.h"
#include "platform/display_record.h"

// Sets up a picture encoder's context as the kind asks, at `size` for the
// scaled kinds and with the options of `quality`. Every encoder of the
// lossless kind set up this way writes the same stream header.
void SetUpPictureEncoder(AVCodecContext* context, const VideoKindTraits& traits, Size size,
                         VideoQuality quality);

// What a worker needs to know of the stream.
struct PictureFormat {
  const VideoKindTraits* traits = nullptr;
  int width = 0, height = 0;
  AVPixelFormat format = AV_PIX_FMT_NONE;
  int codecFlags = 0;  // the stream's, for the lossless kind's own encoders
};

// A picture made ready: the scaled kinds' frame for the encoder, or the
// lossless kind's encoded packet. Both null when it could not be made.
struct ReadyPicture {
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  ReadyPicture() = default;
  ~ReadyPicture();
  ReadyPicture(const ReadyPicture&) = delete;
  ReadyPicture& operator=(const ReadyPicture&) = delete;
};

// On a worker: the record as the picture shown from `tick` on.
void PreparePicture(const DisplayRecord& record, int64_t tick, const PictureFormat& format,
                    ReadyPicture* ready);

// Frees what the workers kept of their own; once they have all ended.
void ReleasePictureWorkers();
