/*
 * Turns interleaved 16-bit stereo into encoded packets in the container. Add puts each block into
 * pending_, through the resampler if there is one, and Send cuts whole codec frames from the
 * front, encodes them and has WritePackets collect the output. Open must succeed before the first
 * Add, and Finish comes last, since it drains the encoder. A failure in the encoder or the
 * container makes these calls return false.
 */
#include "capture/video_sound.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>

#include "platform/host.h"

namespace {

// The frame size of an encoder that takes frames of any size.
constexpr size_t kAnyFrameSize = 4096;

}  // namespace

VideoSound::~VideoSound() { swr_free(&resampler_); }

bool VideoSound::Open(const VideoStream& stream, VideoContainer* container) {
  stream_ = stream;
  container_ = container;
  AVCodecContext* encoder = stream.encoder;
  // With equal rates resampler_ stays null, which Add and Finish take as the sign to pass the
  // samples on unchanged.
  if (encoder->sample_rate == kMusicSampleRate) return true;
  AVChannelLayout layout;
  av_channel_layout_default(&layout, kMusicChannels);
  // Layout and sample format are the same on both sides, so only the rate changes here; any change
  // to float waits until Send.
  int error = swr_alloc_set_opts2(&resampler_, &layout, AV_SAMPLE_FMT_S16, encoder->sample_rate,
                                  &layout, AV_SAMPLE_FMT_S16, kMusicSampleRate, 0, nullptr);
  if (error >= 0) error = swr_init(resampler_);
  if (error < 0) return container->Fail("resampler", error);
  return true;
}

bool VideoSound::Add(const int16_t* stereo, size_t frames) {
  if (resampler_ == nullptr) {
    pending_.insert(pending_.end(), stereo, stereo + frames * kMusicChannels);
  } else {
    // An upper bound that counts what the resampler already holds; the buffer grows to it first
    // and is cut back to the frames really made.
    const int room = swr_get_out_samples(resampler_, static_cast<int>(frames));
    const size_t at = pending_.size();
    pending_.resize(at + static_cast<size_t>(room) * kMusicChannels);
    auto* out = reinterpret_cast<uint8_t*>(pending_.data() + at);
    const auto* in = reinterpret_cast<const uint8_t*>(stereo);
    const int made = swr_convert(resampler_, &out, room, &in, static_cast<int>(frames));
    pending_.resize(at + static_cast<size_t>(std::max(made, 0)) * kMusicChannels);
  }
  return Send(false);
}

bool VideoSound::Finish() {
  if (resampler_ != nullptr) {
    // What the resampler still holds.
    const int64_t rest = swr_get_delay(resampler_, stream_.encoder->sample_rate) + 16;
    const size_t at = pending_.size();
    pending_.resize(at + static_cast<size_t>(rest) * kMusicChannels);
    auto* out = reinterpret_cast<uint8_t*>(pending_.data() + at);
    // Null input makes the resampler give out its tail, which would otherwise be missing from the
    // end of the track.
    const int made = swr_convert(resampler_, &out, static_cast<int>(rest), nullptr, 0);
    pending_.resize(at + static_cast<size_t>(std::max(made, 0)) * kMusicChannels);
  }
  return Send(true);
}

bool VideoSound::WritePackets() {
  for (;;) {
    AVPacket* packet = av_packet_alloc();
    const int error =
        packet != nullptr ? avcodec_receive_packet(stream_.encoder, packet) : AVERROR(ENOMEM);
    // EAGAIN means the encoder wants more input, EOF that it is fully drained; both end the loop
    // as success.
    if (error == AVERROR(EAGAIN) || error == AVERROR_EOF) {
      av_packet_free(&packet);
      return true;
    }
    if (error < 0) {
      av_packet_free(&packet);
      return container_->Fail("encoding the sound", error);
    }
    if (!container_->Write(packet, stream_, "sound")) return false;
  }
}

// Encodes the pending sound in whole codec frames; with `flush`, the rest
// as a last short frame, then drains the encoder.
bool VideoSound::Send(bool flush) {
  AVCodecContext* encoder = stream_.encoder;
  const auto frameSize =
      encoder->frame_size > 0 ? static_cast<size_t>(encoder->frame_size) : kAnyFrameSize;
  size_t used = 0;
  const size_t available = pending_.size() / kMusicChannels;
  // With 1024-sample frames and 2500 pending, two go out and 452 wait for the next call; with
  // flush those 452 form the last frame.
  while (available - used >= frameSize || (flush && available > used)) {
    const size_t count = std::min(frameSize, available - used);
    AVFrame* frame = av_frame_alloc();
    if (frame == nullptr) return container_->Fail("sound buffer", AVERROR(ENOMEM));
    frame->nb_samples = static_cast<int>(count);
    frame->format = encoder->sample_fmt;
    frame->sample_rate = encoder->sample_rate;
    av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout);
    int error = av_frame_get_buffer(frame, 0);
    if (error < 0) {
      av_frame_free(&frame);
      return container_->Fail("sound buffer", error);
    }
    const int16_t* samples = pending_.data() + used * kMusicChannels;
    // Planar float keeps each channel in its own buffer. Dividing by 32768 maps -32768 to -1.0 and
    // 16384 to 0.5.
    if (encoder->sample_fmt == AV_SAMPLE_FMT_FLTP) {
      auto* left = reinterpret_cast<float*>(frame->data[0]);
      auto* right = reinterpret_cast<float*>(frame->data[1]);
      for (size_t i = 0; i < count; ++i) {
        left[i] = static_cast<float>(samples[2 * i]) / 32768.0f;
        right[i] = static_cast<float>(samples[2 * i + 1]) / 32768.0f;
      }
    } else {
      std::memcpy(frame->data[0], samples, count * kMusicChannels * sizeof(int16_t));
    }
    // Time is counted in samples per channel at the encoder's rate, so 1024-sample frames start at
    // 0, 1024, 2048.
    frame->pts = pts_;
    pts_ += static_cast<int64_t>(count);
    used += count;
    error = avcodec_send_frame(encoder, frame);
    av_frame_free(&frame);
    if (error < 0) return container_->Fail("encoding the sound", error);
    // Packets are collected after every frame, as an encoder with unread output may refuse the
    // next one.
    if (!WritePackets()) return false;
  }
  pending_.erase(pending_.begin(),
                 pending_.begin() + static_cast<ptrdiff_t>(used * kMusicChannels));
  if (flush) {
    // A null frame starts the drain; the encoder accepts no sound after it.
    const int error = avcodec_send_frame(encoder, nullptr);
    if (error < 0) return container_->Fail("encoding the sound", error);
    return WritePackets();
  }
  return true;
}
