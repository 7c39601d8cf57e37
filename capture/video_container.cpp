#include "capture/video_container.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "capture/failure.h"

namespace {

constexpr int kIoBufferBytes = 1 << 16;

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

}  // namespace

std::string AvErrorText(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return text;
}

VideoContainer::~VideoContainer() {
  if (format_ != nullptr) avformat_free_context(format_);
  if (io_ != nullptr) {
    av_freep(&io_->buffer);
    avio_context_free(&io_);
  }
}

bool VideoContainer::Fail(const std::string& what, int error) {
  if (!failed_) ReportWriteFailure(path_, what + ": " + AvErrorText(error));
  failed_ = true;
  return false;
}

bool VideoContainer::Create(const std::string& path, const VideoKindTraits& traits) {
  path_ = path;
  traits_ = &traits;
  const int error = avformat_alloc_output_context2(&format_, nullptr, traits.container, nullptr);
  if (error < 0) return Fail("the container", error);
  return true;
}

bool VideoContainer::AddStream(const char* encoderName, const char* what, VideoStream* stream) {
  stream->codec = avcodec_find_encoder_by_name(encoderName);
  if (stream->codec == nullptr) {
    return Fail(std::string("no ") + encoderName + " encoder", AVERROR_ENCODER_NOT_FOUND);
  }
  stream->encoder = avcodec_alloc_context3(stream->codec);
  stream->stream = avformat_new_stream(format_, nullptr);
  if (stream->encoder == nullptr || stream->stream == nullptr) {
    return Fail(std::string(what) + " stream", AVERROR(ENOMEM));
  }
  return true;
}

bool VideoContainer::OpenStream(VideoStream* stream, const char* what) {
  AVCodecContext* encoder = stream->encoder;
  if (format_->oformat->flags & AVFMT_GLOBALHEADER) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  int error = avcodec_open2(encoder, stream->codec, nullptr);
  if (error < 0) return Fail(std::string("opening ") + stream->codec->name, error);
  error = avcodec_parameters_from_context(stream->stream->codecpar, encoder);
  if (error < 0) return Fail(std::string(what) + " parameters", error);
  return true;
}

bool VideoContainer::Start() {
  if (!file_.Open(path_)) {
    failed_ = true;
    return false;
  }
  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferBytes));
  io_ = avio_alloc_context(buffer, kIoBufferBytes, 1, &file_, nullptr, WritePacket, SeekFile);
  if (io_ == nullptr) {
    av_free(buffer);
    return Fail("output buffer", AVERROR(ENOMEM));
  }
  io_->seekable = file_.Seekable() ? AVIO_SEEKABLE_NORMAL : 0;
  format_->pb = io_;
  format_->flags |= AVFMT_FLAG_CUSTOM_IO;
  AVDictionary* muxerOptions = nullptr;
  if (!file_.Seekable()) {
    for (const NamedOption& option : traits_->unseekableOptions) {
      if (option.name != nullptr) av_dict_set(&muxerOptions, option.name, option.value, 0);
    }
  }
  const int error = avformat_write_header(format_, &muxerOptions);
  av_dict_free(&muxerOptions);
  if (error < 0) return Fail("the header", error);
  return true;
}

bool VideoContainer::Write(AVPacket* packet, const VideoStream& stream, const char* what) {
  av_packet_rescale_ts(packet, stream.encoder->time_base, stream.stream->time_base);
  packet->stream_index = stream.stream->index;
  const int error = av_interleaved_write_frame(format_, packet);
  av_packet_free(&packet);
  if (error < 0) return Fail(std::string("writing the ") + what, error);
  return true;
}

bool VideoContainer::WriteTrailer() {
  if (failed_) return false;
  const int error = av_write_trailer(format_);
  if (error < 0) return Fail("finishing the file", error);
  return true;
}

bool VideoContainer::Commit() {
  if (failed_) return false;
  avio_flush(io_);
  if (io_->error < 0) return Fail("writing the file", io_->error);
  return file_.Commit();
}
