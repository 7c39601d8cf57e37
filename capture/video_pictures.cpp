#include "capture/video_pictures.h"

extern "C" {
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "capture/ordered_work.h"
#include "hosts/shared/frame_pixels.h"
#include "hosts/shared/scaled_frame.h"

namespace {

constexpr AVRational kTickBase{1000, static_cast<int>(kVgaFramesPerKilosecond)};
constexpr AVRational kFrameRate{static_cast<int>(kVgaFramesPerKilosecond), 1000};

// What each worker keeps of its own: made on its first use, held here and
// freed by ReleasePictureWorkers once the workers are gone. (A thread_local
// object with a destructor would make the C library allocate to record it,
// and abort the program when that allocation fails.)
std::mutex workerStateLock;

template <typename T>
std::vector<std::unique_ptr<T>> madeForWorkers;

template <typename T>
T& WorkerOwn() {
  thread_local T* mine = nullptr;
  if (mine == nullptr) {
    auto state = std::make_unique<T>();
    std::lock_guard<std::mutex> hold(workerStateLock);
    madeForWorkers<T>.push_back(std::move(state));
    mine = madeForWorkers<T>.back().get();
  }
  return *mine;
}

// Each worker keeps one lossless encoder of its own, since frames are
// encoded on the workers.
struct LosslessEncoder {
  AVCodecContext* context = nullptr;
  ~LosslessEncoder() { avcodec_free_context(&context); }
};

// Encodes one frame on the calling worker; null on failure.
AVPacket* EncodeLossless(AVFrame* frame, const PictureFormat& format) {
  LosslessEncoder& encoder = WorkerOwn<LosslessEncoder>();
  if (encoder.context == nullptr) {
    const AVCodec* codec = avcodec_find_encoder_by_name(format.traits->pictureEncoder);
    encoder.context = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
    if (encoder.context == nullptr) return nullptr;
    SetUpPictureEncoder(encoder.context, *format.traits, Size{}, VideoQuality::kArchive);
    encoder.context->flags = format.codecFlags;
    if (avcodec_open2(encoder.context, codec, nullptr) < 0) {
      avcodec_free_context(&encoder.context);
      return nullptr;
    }
  }
  AVPacket* packet = av_packet_alloc();
  if (packet != nullptr && (avcodec_send_frame(encoder.context, frame) < 0 ||
                            avcodec_receive_packet(encoder.context, packet) < 0)) {
    av_packet_free(&packet);
  }
  return packet;
}

// Each worker keeps one converter from the scaled RGB picture to the
// encoder's format.
struct Converter {
  SwsContext* context = nullptr;
  SwsContext* configured = nullptr;  // the context the colour details were set on
  ~Converter() { sws_freeContext(context); }
};

// The scaled picture in the encoder's format, into `frame`.
bool Convert(const DisplayRecord& record, const PictureFormat& format, AVFrame* frame) {
  const int width = format.width, height = format.height;
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
  Converter& converter = WorkerOwn<Converter>();
  SharpScaledDisplay(record.video, record.palette, width, height, pixels.data());
  converter.context =
      sws_getCachedContext(converter.context, width, height, AV_PIX_FMT_BGRA, width, height,
                           format.format, SWS_AREA | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
  if (converter.context == nullptr) return false;
  if (converter.configured != converter.context) {
    // BT.709 coefficients, limited range, as the stream says.
    const int* coefficients = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(converter.context, coefficients, 1, coefficients, 0, 0, 1 << 16,
                             1 << 16);
    converter.configured = converter.context;
  }
  const uint8_t* planes[1] = {reinterpret_cast<const uint8_t*>(pixels.data())};
  const int strides[1] = {width * 4};
  sws_scale(converter.context, planes, strides, 0, height, frame->data, frame->linesize);
  return true;
}

}  // namespace

void ReleasePictureWorkers() {
  std::lock_guard<std::mutex> hold(workerStateLock);
  madeForWorkers<LosslessEncoder>.clear();
  madeForWorkers<Converter>.clear();
}

void SetUpPictureEncoder(AVCodecContext* context, const VideoKindTraits& traits, Size size,
                         VideoQuality quality) {
  context->time_base = kTickBase;
  context->framerate = kFrameRate;
  if (traits.lossless) {
    context->width = kScreenWidth;
    context->height = kScreenHeight;
    context->pix_fmt = AV_PIX_FMT_BGR0;  // 0xFFRRGGBB words in memory order
    context->sample_aspect_ratio = AVRational{5, 6};
  } else {
    context->width = size.width;
    context->height = size.height;
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    context->sample_aspect_ratio = AVRational{1, 1};
    context->colorspace = AVCOL_SPC_BT709;
    context->color_primaries = AVCOL_PRI_BT709;
    context->color_trc = AVCOL_TRC_BT709;
    context->color_range = AVCOL_RANGE_MPEG;
  }
  context->gop_size = traits.keyFrameInterval;
  context->thread_count = traits.pictureThreads >= 0
                              ? traits.pictureThreads
                              : static_cast<int>(OrderedWork::DefaultWorkers(16));
  if (traits.rateByQualityAlone) context->bit_rate = 0;
  // The encoder's own options and the generic ones (FFV1's level) alike.
  for (const NamedOption& option : traits.pictureOptions[static_cast<int>(quality)]) {
    if (option.name != nullptr) {
      av_opt_set(context, option.name, option.value, AV_OPT_SEARCH_CHILDREN);
    }
  }
}

ReadyPicture::~ReadyPicture() {
  av_frame_free(&frame);
  av_packet_free(&packet);
}

void PreparePicture(const DisplayRecord& record, int64_t tick, const PictureFormat& format,
                    ReadyPicture* ready) {
  AVFrame* frame = av_frame_alloc();
  if (frame == nullptr) return;
  frame->format = format.format;
  frame->width = format.width;
  frame->height = format.height;
  if (av_frame_get_buffer(frame, 0) < 0) {
    av_frame_free(&frame);
    return;
  }
  frame->pts = tick;
  if (format.traits->lossless) {
    std::vector<uint32_t> pixels(kScreenBytes);
    FramePixels(record.video, record.palette, pixels.data());
    for (int y = 0; y < format.height; ++y) {
      std::memcpy(frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0],
                  &pixels[static_cast<size_t>(y) * kScreenWidth], kScreenWidth * 4);
    }
    ready->packet = EncodeLossless(frame, format);
    av_frame_free(&frame);
    return;
  }
  if (!Convert(record, format, frame)) {
    av_frame_free(&frame);
    return;
  }
  ready->frame = frame;
}
