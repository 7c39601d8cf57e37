#include "capture/video_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <atomic>
#include <deque>
#include <map>
#include <vector>

#include "capture/failure.h"
#include "capture/frame_pool.h"
#include "capture/ordered_work.h"
#include "capture/ticks.h"
#include "capture/video_container.h"
#include "capture/video_pictures.h"
#include "capture/video_sound.h"
#include "platform/host.h"

struct VideoWriter::State {
  std::string path;
  const VideoKindTraits* traits = nullptr;
  Size size;
  VideoQuality quality = VideoQuality::kShare;
  VideoContainer container;
  VideoStream video, audio;
  VideoSound sound;
  PictureFormat format;

  // Picture times: each frame lasts until the next one starts; packets wait
  // here until their frame's length is known.
  std::map<int64_t, int64_t> durations;
  std::deque<AVPacket*> heldVideo;
  int64_t lastTick = -1;       // of the last frame encoded, on the writing thread
  int64_t lastGivenTick = -1;  // of the last frame given, on the run's thread
  // The last picture, kept for its repeats (see Repeat).
  AVPacket* lastPacket = nullptr;
  AVFrame* lastFrame = nullptr;

  FramePool frames;
  std::unique_ptr<OrderedWork> work;
  std::atomic<bool> abandoned{false};  // set by Fail: the jobs left do nothing

  ~State() {
    work.reset();  // every job has run before the contexts go
    for (AVPacket* packet : heldVideo) av_packet_free(&packet);
    av_packet_free(&lastPacket);
    av_frame_free(&lastFrame);
    avcodec_free_context(&video.encoder);
    avcodec_free_context(&audio.encoder);
  }

  bool failed() const { return abandoned.load() || container.failed() || CaptureFailed(); }
  bool OpenVideo();
  bool OpenAudio();
  bool WriteVideoPackets();
  bool ReleaseVideo();
  void NoteFrame(int64_t tick);
  bool SendVideo(AVFrame* frame);
  bool Repeat(int64_t untilTick);
  void TakePicture(ReadyPicture* picture, int64_t tick);
  void Close(int64_t endTick);
};

bool VideoWriter::State::OpenVideo() {
  if (!container.AddStream(traits->pictureEncoder, "video", &video)) return false;
  SetUpPictureEncoder(video.encoder, *traits, size, quality);
  if (!container.OpenStream(&video, "video")) return false;
  // Players and editors take the tracks marked default.
  video.stream->disposition = AV_DISPOSITION_DEFAULT;
  video.stream->time_base = video.encoder->time_base;
  video.stream->avg_frame_rate = video.encoder->framerate;
  video.stream->r_frame_rate = video.encoder->framerate;
  video.stream->sample_aspect_ratio = video.encoder->sample_aspect_ratio;
  format.traits = traits;
  format.width = video.encoder->width;
  format.height = video.encoder->height;
  format.format = video.encoder->pix_fmt;
  format.codecFlags = video.encoder->flags;
  return true;
}

bool VideoWriter::State::OpenAudio() {
  if (!container.AddStream(traits->soundEncoder, "audio", &audio)) return false;
  AVCodecContext* encoder = audio.encoder;
  encoder->sample_rate = traits->soundRate != 0 ? traits->soundRate : kMusicSampleRate;
  encoder->sample_fmt = traits->floatSound ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_S16;
  av_channel_layout_default(&encoder->ch_layout, kMusicChannels);
  encoder->time_base = AVRational{1, encoder->sample_rate};
  if (traits->soundBitRate != 0) encoder->bit_rate = traits->soundBitRate;
  if (!container.OpenStream(&audio, "audio")) return false;
  audio.stream->time_base = encoder->time_base;
  audio.stream->disposition = AV_DISPOSITION_DEFAULT;
  return sound.Open(audio, &container);
}

// Writes the video packets whose frame's length is known, in order.
bool VideoWriter::State::WriteVideoPackets() {
  for (;;) {
    AVPacket* packet = av_packet_alloc();
    const int error =
        packet != nullptr ? avcodec_receive_packet(video.encoder, packet) : AVERROR(ENOMEM);
    if (error < 0) {
      av_packet_free(&packet);
      if (error == AVERROR(EAGAIN) || error == AVERROR_EOF) break;
      return container.Fail("encoding the picture", error);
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
    if (!container.Write(packet, video, "picture")) return false;
  }
  return true;
}

void VideoWriter::State::NoteFrame(int64_t tick) {
  if (lastTick >= 0) durations[lastTick] = tick - lastTick;
  lastTick = tick;
}

bool VideoWriter::State::SendVideo(AVFrame* frame) {
  if (frame != nullptr) NoteFrame(frame->pts);
  const int error = avcodec_send_frame(video.encoder, frame);
  if (error < 0) return container.Fail("encoding the picture", error);
  return WriteVideoPackets();
}

// The picture before, shown again at every tick from the one after it up
// to `untilTick` (not included): the frame rate stays one a tick.
bool VideoWriter::State::Repeat(int64_t untilTick) {
  for (int64_t tick = lastTick + 1; lastTick >= 0 && tick < untilTick; ++tick) {
    if (lastPacket != nullptr) {
      AVPacket* copy = av_packet_clone(lastPacket);
      if (copy == nullptr) return container.Fail("repeating a frame", AVERROR(ENOMEM));
      copy->pts = copy->dts = tick;
      NoteFrame(tick);
      heldVideo.push_back(copy);
      if (!ReleaseVideo()) return false;
    } else if (lastFrame != nullptr) {
      lastFrame->pts = tick;
      if (!SendVideo(lastFrame)) return false;
    }
  }
  return true;
}

// On the writing thread, in frame order: the picture a worker made ready.
void VideoWriter::State::TakePicture(ReadyPicture* picture, int64_t tick) {
  if (picture->packet == nullptr && picture->frame == nullptr) {
    container.Fail("preparing a frame", AVERROR(ENOMEM));
    return;
  }
  if (!Repeat(tick)) return;
  if (picture->packet != nullptr) {
    NoteFrame(tick);
    av_packet_free(&lastPacket);
    lastPacket = av_packet_clone(picture->packet);
    heldVideo.push_back(picture->packet);
    picture->packet = nullptr;
    ReleaseVideo();
    return;
  }
  av_frame_free(&lastFrame);
  lastFrame = av_frame_clone(picture->frame);
  SendVideo(picture->frame);
}

void VideoWriter::State::Close(int64_t endTick) {
  if (failed()) return;
  // A run that ends in a wait (Esc's fade) ends with its last picture
  // still up: it is repeated to the end, to last as long as the sound.
  if (!Repeat(endTick)) return;
  if (lastTick >= 0) durations[lastTick] = std::max<int64_t>(endTick - lastTick, 1);
  const bool pictureDone = traits->lossless ? ReleaseVideo() : SendVideo(nullptr);
  if (!pictureDone || !sound.Finish()) return;
  container.WriteTrailer();
}

VideoWriter::VideoWriter(std::string path, VideoKind kind, Size size, VideoQuality quality)
    : state_(std::make_unique<State>()) {
  state_->path = std::move(path);
  state_->traits = &TraitsOf(kind);
  state_->size = size;
  state_->quality = quality;
}

VideoWriter::~VideoWriter() {
  state_->work.reset();
  ReleasePictureWorkers();
}

bool VideoWriter::Open() {
  State& s = *state_;
  av_log_set_level(AV_LOG_ERROR);  // the encoders' reports are not for the user
  if (!s.container.Create(s.path, *s.traits) || !s.OpenVideo() || !s.OpenAudio() ||
      !s.container.Start()) {
    return false;
  }
  const unsigned workers = OrderedWork::DefaultWorkers(s.traits->workerLimit);
  s.work = std::make_unique<OrderedWork>(workers, 4 * workers + 8);
  return true;
}

void VideoWriter::AddFrame(const CapturedFrame& captured) {
  State* s = state_.get();
  // Ticks only go forward: a frame that went up within the last one's
  // tick still gets one of its own.
  const int64_t tick = std::max(captured.tick, s->lastGivenTick + 1);
  s->lastGivenTick = tick;
  struct Job {
    std::shared_ptr<DisplayRecord> copy;
    ReadyPicture picture;
  };
  auto job = std::make_shared<Job>();
  job->copy = s->frames.CopyOfDisplay();
  s->work->Submit(
      [s, job, tick] {
        PreparePicture(*job->copy, tick, s->format, &job->picture);
        job->copy.reset();  // back to the pool
      },
      [s, job, tick] {
        if (!s->failed()) s->TakePicture(&job->picture, tick);
      });
}

void VideoWriter::AddSound(const int16_t* stereo, size_t frames) {
  State* s = state_.get();
  auto sound = std::make_shared<std::vector<int16_t>>(stereo, stereo + frames * kMusicChannels);
  s->work->Submit(nullptr, [s, sound, frames] {
    if (!s->failed()) s->sound.Add(sound->data(), frames);
  });
}

bool VideoWriter::Finish(const RunEnd& end) {
  State* s = state_.get();
  if (s->work == nullptr) return false;
  const int64_t endTick = std::max(SamplesToTicks(end.soundFrames), s->lastGivenTick + 1);
  s->work->Submit(nullptr, [s, endTick] { s->Close(endTick); });
  s->work->Drain();
  if (s->failed()) return false;
  return s->container.Commit();
}

void VideoWriter::Fail() {
  state_->abandoned.store(true);
  state_->work.reset();  // the jobs in flight see it
  state_->container.Abandon();
}
