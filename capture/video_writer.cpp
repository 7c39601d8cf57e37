#include "capture/video_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <vector>

#include "capture/failure.h"
#include "capture/frame_pool.h"
#include "capture/ordered_work.h"
#include "capture/output_file.h"
#include "hosts/shared/frame_pixels.h"
#include "hosts/shared/scaled_frame.h"
#include "machine/machine.h"
#include "machine/sound.h"

namespace {

constexpr AVRational kTickBase{1000, static_cast<int>(kVgaFramesPerKilosecond)};
constexpr AVRational kFrameRate{static_cast<int>(kVgaFramesPerKilosecond), 1000};
constexpr int kIoBufferBytes = 1 << 16;

std::string ErrorText(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return text;
}

// The muxer writes through the output file's descriptor.
int WritePacket(void* opaque, uint8_t* bytes, int count) {
  auto* file = static_cast<OutputFile*>(opaque);
  if (!file->Write(bytes, static_cast<size_t>(count))) return AVERROR(errno != 0 ? errno : EIO);
  return count;
}

int64_t SeekFile(void* opaque, int64_t offset, int whence) {
  auto* file = static_cast<OutputFile*>(opaque);
  if (!file->Seekable()) return AVERROR(ESPIPE);
  if (whence & AVSEEK_SIZE) {
    struct stat status;
    return fstat(file->fd(), &status) == 0 ? status.st_size : AVERROR(errno);
  }
  const off_t at = lseek(file->fd(), static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
  return at < 0 ? AVERROR(errno) : at;
}

// The lossless picture: FFV1 version 3, every frame a key frame that
// stands alone, so that frames can be encoded apart and still form one
// stream. Every encoder set up this way writes the same stream header.
void SetUpLossless(AVCodecContext* context) {
  context->time_base = kTickBase;
  context->framerate = kFrameRate;
  context->width = kScreenWidth;
  context->height = kScreenHeight;
  context->pix_fmt = AV_PIX_FMT_BGR0;  // 0xFFRRGGBB words in memory order
  context->sample_aspect_ratio = AVRational{5, 6};
  context->gop_size = 1;
  context->thread_count = 1;
  av_opt_set(context->priv_data, "level", "3", 0);
}

// Each worker keeps one lossless encoder of its own, since frames are
// encoded on the workers.
struct LosslessEncoder {
  AVCodecContext* context = nullptr;
  int flags = 0;  // the stream's codec flags the context was opened with
  ~LosslessEncoder() { avcodec_free_context(&context); }
};
thread_local LosslessEncoder losslessEncoder;

// Encodes one frame on the calling worker; null on failure.
AVPacket* EncodeLossless(AVFrame* frame, int flags) {
  LosslessEncoder& encoder = losslessEncoder;
  if (encoder.context == nullptr) {
    const AVCodec* codec = avcodec_find_encoder_by_name("ffv1");
    encoder.context = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
    if (encoder.context == nullptr) return nullptr;
    SetUpLossless(encoder.context);
    encoder.context->flags = flags;
    if (avcodec_open2(encoder.context, codec, nullptr) < 0) {
      avcodec_free_context(&encoder.context);
      return nullptr;
    }
  }
  AVPacket* packet = av_packet_alloc();
  if (avcodec_send_frame(encoder.context, frame) < 0 ||
      avcodec_receive_packet(encoder.context, packet) < 0) {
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
thread_local Converter converter;

}  // namespace

struct VideoWriter::State {
  std::string path;
  VideoKind kind = VideoKind::kNone;
  Size size;
  OutputFile file;
  AVFormatContext* format = nullptr;
  AVIOContext* io = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  SwrContext* resampler = nullptr;  // when the audio codec wants another rate
  bool failed = false;              // on the writing thread

  // Picture times: each frame lasts until the next one starts; packets wait
  // here until their frame's length is known.
  std::map<int64_t, int64_t> durations;
  std::deque<AVPacket*> heldVideo;
  int64_t lastTick = -1;
  // The last picture, kept for a closing copy (see Finish).
  AVPacket* lastPacket = nullptr;
  AVFrame* lastFrame = nullptr;

  std::vector<int16_t> pendingSound;  // interleaved, at the audio codec's rate
  int64_t soundPts = 0;

  FramePool frames;
  std::unique_ptr<OrderedWork> work;

  ~State() {
    work.reset();  // every job has run before the contexts go
    for (AVPacket* packet : heldVideo) av_packet_free(&packet);
    av_packet_free(&lastPacket);
    av_frame_free(&lastFrame);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    swr_free(&resampler);
    if (format != nullptr) avformat_free_context(format);
    if (io != nullptr) {
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
  }

  bool Fail(const std::string& what, int error) {
    if (!failed) ReportWriteFailure(path, what + ": " + ErrorText(error));
    failed = true;
    return false;
  }

  const AVCodec* NewEncoder(const char* name, const char* what, AVCodecContext** context,
                            AVStream** stream);
  bool OpenEncoder(const AVCodec* codec, AVCodecContext* context, AVStream* stream,
                   const char* what);
  bool OpenVideo();
  bool OpenAudio();
  bool WriteVideoPackets();
  bool ReleaseVideo();
  void NoteFrame(int64_t tick);
  bool WriteAudioPackets();
  bool SendVideo(AVFrame* frame);
  bool SendSound(bool flush);
  void Finish(int64_t endTick);
};

// Finds the encoder by name and makes its context and its stream in the
// file; null (the failure reported) when one cannot be had.
const AVCodec* VideoWriter::State::NewEncoder(const char* name, const char* what,
                                              AVCodecContext** context, AVStream** stream) {
  const AVCodec* codec = avcodec_find_encoder_by_name(name);
  if (codec == nullptr) {
    Fail(std::string("no ") + name + " encoder", AVERROR_ENCODER_NOT_FOUND);
    return nullptr;
  }
  *context = avcodec_alloc_context3(codec);
  *stream = avformat_new_stream(format, nullptr);
  if (*context == nullptr || *stream == nullptr) {
    Fail(std::string(what) + " stream", AVERROR(ENOMEM));
    return nullptr;
  }
  return codec;
}

// Opens the encoder once its context is set up, and gives its stream the
// encoder's parameters.
bool VideoWriter::State::OpenEncoder(const AVCodec* codec, AVCodecContext* context,
                                     AVStream* stream, const char* what) {
  if (format->oformat->flags & AVFMT_GLOBALHEADER) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  int error = avcodec_open2(context, codec, nullptr);
  if (error < 0) return Fail(std::string("opening ") + codec->name, error);
  error = avcodec_parameters_from_context(stream->codecpar, context);
  if (error < 0) return Fail(std::string(what) + " parameters", error);
  return true;
}

bool VideoWriter::State::OpenVideo() {
  const char* name = kind == VideoKind::kMatroska ? "ffv1"
                     : kind == VideoKind::kMp4    ? "libx264"
                                                  : "libvpx-vp9";
  const AVCodec* codec = NewEncoder(name, "video", &video, &videoStream);
  if (codec == nullptr) return false;
  video->time_base = kTickBase;
  video->framerate = kFrameRate;
  if (kind == VideoKind::kMatroska) {
    SetUpLossless(video);
  } else {
    video->width = size.width;
    video->height = size.height;
    video->pix_fmt = AV_PIX_FMT_YUV420P;
    video->sample_aspect_ratio = AVRational{1, 1};
    video->colorspace = AVCOL_SPC_BT709;
    video->color_primaries = AVCOL_PRI_BT709;
    video->color_trc = AVCOL_TRC_BT709;
    video->color_range = AVCOL_RANGE_MPEG;
    video->thread_count = 0;
    if (kind == VideoKind::kMp4) {
      // Fast enough for twice real time at 1440 x 1080 with room to
      // spare, and fine enough for the texture's noise (about 42 dB).
      av_opt_set(video->priv_data, "preset", "superfast", 0);
      av_opt_set(video->priv_data, "crf", "16", 0);
    } else {
      av_opt_set(video->priv_data, "deadline", "realtime", 0);
      av_opt_set(video->priv_data, "cpu-used", "8", 0);
      av_opt_set(video->priv_data, "row-mt", "1", 0);
      av_opt_set(video->priv_data, "tile-columns", "2", 0);
      av_opt_set(video->priv_data, "crf", "30", 0);
      video->bit_rate = 0;  // quality alone decides
      video->thread_count = static_cast<int>(OrderedWork::DefaultWorkers(16));
    }
    video->gop_size = 280;  // a key frame every 4 s
  }
  if (!OpenEncoder(codec, video, videoStream, "video")) return false;
  videoStream->time_base = kTickBase;
  videoStream->avg_frame_rate = kFrameRate;
  videoStream->r_frame_rate = kFrameRate;
  videoStream->sample_aspect_ratio = video->sample_aspect_ratio;
  return true;
}

bool VideoWriter::State::OpenAudio() {
  const char* name = kind == VideoKind::kMatroska ? "flac"
                     : kind == VideoKind::kMp4    ? "aac"
                                                  : "libopus";
  const AVCodec* codec = NewEncoder(name, "audio", &audio, &audioStream);
  if (codec == nullptr) return false;
  // Opus runs at 48 kHz only; the others take the card's rate as it is.
  audio->sample_rate = kind == VideoKind::kWebm ? 48000 : kMusicSampleRate;
  audio->sample_fmt = kind == VideoKind::kMp4 ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_S16;
  av_channel_layout_default(&audio->ch_layout, kMusicChannels);
  audio->time_base = AVRational{1, audio->sample_rate};
  if (kind == VideoKind::kMp4) audio->bit_rate = 192000;
  if (kind == VideoKind::kWebm) audio->bit_rate = 160000;
  if (!OpenEncoder(codec, audio, audioStream, "audio")) return false;
  audioStream->time_base = audio->time_base;
  if (audio->sample_rate != kMusicSampleRate) {
    AVChannelLayout layout;
    av_channel_layout_default(&layout, kMusicChannels);
    int error = swr_alloc_set_opts2(&resampler, &layout, AV_SAMPLE_FMT_S16, audio->sample_rate,
                                    &layout, AV_SAMPLE_FMT_S16, kMusicSampleRate, 0, nullptr);
    if (error >= 0) error = swr_init(resampler);
    if (error < 0) return Fail("resampler", error);
  }
  return true;
}

// Writes the video packets whose frame's length is known, in order.
bool VideoWriter::State::WriteVideoPackets() {
  for (;;) {
    AVPacket* packet = av_packet_alloc();
    const int error = avcodec_receive_packet(video, packet);
    if (error < 0) {
      av_packet_free(&packet);
      if (error == AVERROR(EAGAIN) || error == AVERROR_EOF) break;
      return Fail("encoding the picture", error);
    }
    heldVideo.push_back(packet);
  }
  return ReleaseVideo();
}

bool VideoWriter::State::ReleaseVideo() {
  while (!heldVideo.empty()) {
    AVPacket* packet = heldVideo.front();
    auto length = durations.find(packet->pts);
    if (length == durations.end()) break;
    packet->duration = length->second;
    durations.erase(length);
    heldVideo.pop_front();
    av_packet_rescale_ts(packet, video->time_base, videoStream->time_base);
    packet->stream_index = videoStream->index;
    const int error = av_interleaved_write_frame(format, packet);
    av_packet_free(&packet);
    if (error < 0) return Fail("writing the picture", error);
  }
  return true;
}

bool VideoWriter::State::WriteAudioPackets() {
  AVPacket* packet = av_packet_alloc();
  for (;;) {
    int error = avcodec_receive_packet(audio, packet);
    if (error == AVERROR(EAGAIN) || error == AVERROR_EOF) break;
    if (error < 0) {
      av_packet_free(&packet);
      return Fail("encoding the sound", error);
    }
    av_packet_rescale_ts(packet, audio->time_base, audioStream->time_base);
    packet->stream_index = audioStream->index;
    error = av_interleaved_write_frame(format, packet);
    if (error < 0) {
      av_packet_free(&packet);
      return Fail("writing the sound", error);
    }
  }
  av_packet_free(&packet);
  return true;
}

void VideoWriter::State::NoteFrame(int64_t tick) {
  if (lastTick >= 0) durations[lastTick] = tick - lastTick;
  lastTick = tick;
}

bool VideoWriter::State::SendVideo(AVFrame* frame) {
  if (frame != nullptr) NoteFrame(frame->pts);
  const int error = avcodec_send_frame(video, frame);
  if (error < 0) return Fail("encoding the picture", error);
  return WriteVideoPackets();
}

// Encodes the pending sound in whole codec frames; with `flush`, the rest
// as a last short frame, then drains the encoder.
bool VideoWriter::State::SendSound(bool flush) {
  const auto frameSize = static_cast<size_t>(audio->frame_size > 0 ? audio->frame_size : 4096);
  size_t used = 0;
  const size_t available = pendingSound.size() / kMusicChannels;
  while (available - used >= frameSize || (flush && available > used)) {
    const size_t count = std::min(frameSize, available - used);
    AVFrame* frame = av_frame_alloc();
    frame->nb_samples = static_cast<int>(count);
    frame->format = audio->sample_fmt;
    frame->sample_rate = audio->sample_rate;
    av_channel_layout_copy(&frame->ch_layout, &audio->ch_layout);
    int error = av_frame_get_buffer(frame, 0);
    if (error < 0) {
      av_frame_free(&frame);
      return Fail("sound buffer", error);
    }
    const int16_t* samples = pendingSound.data() + used * kMusicChannels;
    if (audio->sample_fmt == AV_SAMPLE_FMT_FLTP) {
      auto* left = reinterpret_cast<float*>(frame->data[0]);
      auto* right = reinterpret_cast<float*>(frame->data[1]);
      for (size_t i = 0; i < count; ++i) {
        left[i] = static_cast<float>(samples[2 * i]) / 32768.0f;
        right[i] = static_cast<float>(samples[2 * i + 1]) / 32768.0f;
      }
    } else {
      std::memcpy(frame->data[0], samples, count * kMusicChannels * sizeof(int16_t));
    }
    frame->pts = soundPts;
    soundPts += static_cast<int64_t>(count);
    used += count;
    error = avcodec_send_frame(audio, frame);
    av_frame_free(&frame);
    if (error < 0) return Fail("encoding the sound", error);
    if (!WriteAudioPackets()) return false;
  }
  pendingSound.erase(pendingSound.begin(),
                     pendingSound.begin() + static_cast<ptrdiff_t>(used * kMusicChannels));
  if (flush) {
    const int error = avcodec_send_frame(audio, nullptr);
    if (error < 0) return Fail("encoding the sound", error);
    return WriteAudioPackets();
  }
  return true;
}

void VideoWriter::State::Finish(int64_t endTick) {
  if (failed) return;
  // A run that ends in a wait (Esc's fade) ends with its last picture
  // still up. MP4 keeps that frame's length; Matroska, as written here,
  // gives every frame the same length, so there the picture is shown once
  // more at the end, to last as long as the sound.
  if (kind != VideoKind::kMp4 && lastTick >= 0 && endTick - lastTick > 1) {
    const int64_t closing = endTick - 1;
    if (lastPacket != nullptr) {
      AVPacket* copy = av_packet_clone(lastPacket);
      if (copy == nullptr) {
        Fail("the closing frame", AVERROR(ENOMEM));
        return;
      }
      copy->pts = copy->dts = closing;
      NoteFrame(closing);
      heldVideo.push_back(copy);
    } else if (lastFrame != nullptr) {
      lastFrame->pts = closing;
      if (!SendVideo(lastFrame)) return;
    }
  }
  if (lastTick >= 0) durations[lastTick] = std::max<int64_t>(endTick - lastTick, 1);
  if (resampler != nullptr) {
    // What the resampler still holds.
    const int64_t rest = swr_get_delay(resampler, audio->sample_rate) + 16;
    const size_t at = pendingSound.size();
    pendingSound.resize(at + static_cast<size_t>(rest) * kMusicChannels);
    auto* out = reinterpret_cast<uint8_t*>(pendingSound.data() + at);
    const int made = swr_convert(resampler, &out, static_cast<int>(rest), nullptr, 0);
    pendingSound.resize(at + static_cast<size_t>(std::max(made, 0)) * kMusicChannels);
  }
  const bool pictureDone = kind == VideoKind::kMatroska ? ReleaseVideo() : SendVideo(nullptr);
  if (!pictureDone || !SendSound(true)) return;
  const int error = av_write_trailer(format);
  if (error < 0) Fail("finishing the file", error);
}

VideoWriter::VideoWriter() : state_(std::make_unique<State>()) {}

VideoWriter::~VideoWriter() = default;

bool VideoWriter::Open(const std::string& path, VideoKind kind, Size size) {
  State& s = *state_;
  av_log_set_level(AV_LOG_ERROR);  // the encoders' reports are not for the user
  s.path = path;
  s.kind = kind;
  s.size = size;
  const char* container = kind == VideoKind::kMatroska ? "matroska"
                          : kind == VideoKind::kMp4    ? "mp4"
                                                       : "webm";
  int error = avformat_alloc_output_context2(&s.format, nullptr, container, nullptr);
  if (error < 0) return s.Fail("the container", error);
  if (!s.OpenVideo() || !s.OpenAudio()) return false;
  if (!s.file.Open(path)) return false;
  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferBytes));
  s.io = avio_alloc_context(buffer, kIoBufferBytes, 1, &s.file, nullptr, WritePacket, SeekFile);
  if (s.io == nullptr) {
    av_free(buffer);
    return s.Fail("output buffer", AVERROR(ENOMEM));
  }
  s.io->seekable = s.file.Seekable() ? AVIO_SEEKABLE_NORMAL : 0;
  s.format->pb = s.io;
  s.format->flags |= AVFMT_FLAG_CUSTOM_IO;
  AVDictionary* muxerOptions = nullptr;
  if (kind == VideoKind::kMp4 && !s.file.Seekable()) {
    // A pipe or a device: MP4 in fragments, which needs no going back.
    av_dict_set(&muxerOptions, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
  }
  error = avformat_write_header(s.format, &muxerOptions);
  av_dict_free(&muxerOptions);
  if (error < 0) return s.Fail("the header", error);
  // Workers scale and convert the pictures of the scaled kinds, and
  // encode the lossless kind's outright.
  const unsigned workers = OrderedWork::DefaultWorkers(kind == VideoKind::kMatroska ? 16 : 6);
  s.work = std::make_unique<OrderedWork>(workers, 4 * workers + 8);
  return true;
}

void VideoWriter::AddFrame(int64_t tick) {
  State* s = state_.get();
  struct Picture {
    std::shared_ptr<DisplayRecord> copy;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;  // the lossless kind's, encoded on the worker
    ~Picture() {
      av_frame_free(&frame);
      av_packet_free(&packet);
    }
  };
  auto picture = std::make_shared<Picture>();
  picture->copy = s->frames.CopyOfDisplay();
  const int width = s->video->width, height = s->video->height;
  const AVPixelFormat target = s->video->pix_fmt;
  const bool lossless = s->kind == VideoKind::kMatroska;
  const int flags = s->video->flags;
  s->work->Submit(
      [picture, width, height, target, lossless, flags, tick] {
        AVFrame* frame = av_frame_alloc();
        frame->format = target;
        frame->width = width;
        frame->height = height;
        if (av_frame_get_buffer(frame, 0) < 0) {
          av_frame_free(&frame);
          return;
        }
        frame->pts = tick;
        if (lossless) {
          std::vector<uint32_t> pixels(kScreenBytes);
          FramePixels(picture->copy->video, picture->copy->palette, pixels.data());
          for (int y = 0; y < height; ++y) {
            std::memcpy(frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0],
                        &pixels[static_cast<size_t>(y) * kScreenWidth], kScreenWidth * 4);
          }
          picture->copy.reset();  // back to the pool
          picture->packet = EncodeLossless(frame, flags);
          av_frame_free(&frame);
          return;
        } else {
          std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
          SharpScaledDisplay(picture->copy->video, picture->copy->palette, width, height,
                             pixels.data());
          converter.context =
              sws_getCachedContext(converter.context, width, height, AV_PIX_FMT_BGRA, width, height,
                                   target, SWS_AREA | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
          if (converter.context == nullptr) {
            av_frame_free(&frame);
            return;
          }
          if (converter.configured != converter.context) {
            // BT.709 coefficients, limited range, as the stream says.
            const int* coefficients = sws_getCoefficients(SWS_CS_ITU709);
            sws_setColorspaceDetails(converter.context, coefficients, 1, coefficients, 0, 0,
                                     1 << 16, 1 << 16);
            converter.configured = converter.context;
          }
          const uint8_t* planes[1] = {reinterpret_cast<const uint8_t*>(pixels.data())};
          const int strides[1] = {width * 4};
          sws_scale(converter.context, planes, strides, 0, height, frame->data, frame->linesize);
        }
        picture->frame = frame;
        picture->copy.reset();  // back to the pool
      },
      [s, picture, tick] {
        if (s->failed || CaptureFailed()) return;
        if (picture->packet != nullptr) {
          s->NoteFrame(tick);
          av_packet_free(&s->lastPacket);
          s->lastPacket = av_packet_clone(picture->packet);
          s->heldVideo.push_back(picture->packet);
          picture->packet = nullptr;
          s->ReleaseVideo();
          return;
        }
        if (picture->frame == nullptr) {
          s->Fail("preparing a frame", AVERROR(ENOMEM));
          return;
        }
        if (s->kind != VideoKind::kMp4) {
          av_frame_free(&s->lastFrame);
          s->lastFrame = av_frame_clone(picture->frame);
        }
        s->SendVideo(picture->frame);
      });
}

void VideoWriter::AddSound(const int16_t* stereo, size_t frames) {
  State* s = state_.get();
  auto sound = std::make_shared<std::vector<int16_t>>(stereo, stereo + frames * kMusicChannels);
  s->work->Submit(nullptr, [s, sound, frames] {
    if (s->failed || CaptureFailed()) return;
    if (s->resampler == nullptr) {
      s->pendingSound.insert(s->pendingSound.end(), sound->begin(), sound->end());
    } else {
      const int room = swr_get_out_samples(s->resampler, static_cast<int>(frames));
      const size_t at = s->pendingSound.size();
      s->pendingSound.resize(at + static_cast<size_t>(room) * kMusicChannels);
      auto* out = reinterpret_cast<uint8_t*>(s->pendingSound.data() + at);
      const auto* in = reinterpret_cast<const uint8_t*>(sound->data());
      const int made = swr_convert(s->resampler, &out, room, &in, static_cast<int>(frames));
      s->pendingSound.resize(at + static_cast<size_t>(std::max(made, 0)) * kMusicChannels);
    }
    s->SendSound(false);
  });
}

bool VideoWriter::Commit(int64_t endTick) {
  State* s = state_.get();
  if (s->work == nullptr) return false;
  s->work->Submit(nullptr, [s, endTick] { s->Finish(endTick); });
  s->work->Drain();
  if (s->failed || CaptureFailed()) return false;
  avio_flush(s->io);
  if (s->io->error < 0) return s->Fail("writing the file", s->io->error);
  return s->file.Commit();
}
