/*
 * Connects FFmpeg's muxer to an OutputFile through custom I/O callbacks, so the muxer never opens
 * a path itself. The calls run in order: Create, AddStream and OpenStream for each stream, Start,
 * Write for each packet, WriteTrailer, then Commit. Packets pass from the muxer into the buffer of
 * io_ and from there through WritePacket to the file. A muxer that has to reread its output gets a
 * separate reader over the same descriptor. Once failed_ is set, WriteTrailer and Commit refuse,
 * so a broken file is not given its name.
 */
#include "capture/video_container.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "capture/failure.h"

namespace {

constexpr int kIoBufferBytes = 1 << 16;

// The muxer writes through the output file's descriptor.
int WritePacket(void* opaque, uint8_t* bytes, int count) {
  auto* file = static_cast<OutputFile*>(opaque);
  // EIO stands in when errno is 0, because AVERROR(0) is 0 and would not read as an error.
  if (!file->Write(bytes, static_cast<size_t>(count))) return AVERROR(errno != 0 ? errno : EIO);
  return count;
}

int64_t SeekFile(void* opaque, int64_t offset, int whence) {
  auto* file = static_cast<OutputFile*>(opaque);
  if (!file->Seekable()) return AVERROR(ESPIPE);
  // AVSEEK_SIZE asks for the file's size and must not move the position.
  if (whence & AVSEEK_SIZE) {
    struct stat status;
    return fstat(file->fd(), &status) == 0 ? status.st_size : AVERROR(errno);
  }
  // AVSEEK_FORCE is FFmpeg's own flag, which lseek does not know, so it is masked off.
  const off_t at = lseek(file->fd(), static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
  return at < 0 ? AVERROR(errno) : at;
}

// A second, reading view of the file the muxer writes, for the muxer's
// own pass over it (the index moved to the front): its own position over
// the same descriptor.
struct ReadBack {
  int fd;
  int64_t at = 0;
};

int ReadPacket(void* opaque, uint8_t* bytes, int count) {
  auto* reader = static_cast<ReadBack*>(opaque);
  // pread leaves the descriptor's offset alone, so reading does not disturb where the muxer writes
  // next.
  const ssize_t got = pread(reader->fd, bytes, static_cast<size_t>(count), reader->at);
  if (got < 0) return AVERROR(errno);
  // FFmpeg expects AVERROR_EOF at the end, not a count of 0.
  if (got == 0) return AVERROR_EOF;
  reader->at += got;
  return static_cast<int>(got);
}

// Moves only the reader's own position. The size is asked for on each call, as the file may have
// grown since the last.
int64_t SeekReadBack(void* opaque, int64_t offset, int whence) {
  auto* reader = static_cast<ReadBack*>(opaque);
  struct stat status;
  if (fstat(reader->fd, &status) != 0) return AVERROR(errno);
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
      return status.st_size;
    case SEEK_SET:
      reader->at = offset;
      break;
    case SEEK_CUR:
      reader->at += offset;
      break;
    case SEEK_END:
      reader->at = status.st_size + offset;
      break;
    default:
      return AVERROR(EINVAL);
  }
  return reader->at;
}

// The muxer asks to open its own output again, for reading; the file is
// the one it writes, whatever the name.
int OpenReadBack(AVFormatContext* format, AVIOContext** io, const char* /*url*/, int flags,
                 AVDictionary** /*options*/) {
  if ((flags & AVIO_FLAG_WRITE) != 0) return AVERROR(EINVAL);
  auto* file = static_cast<OutputFile*>(format->opaque);
  auto* reader = new (std::nothrow) ReadBack{file->fd()};
  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferBytes));
  *io =
      reader != nullptr && buffer != nullptr
          ? avio_alloc_context(buffer, kIoBufferBytes, 0, reader, ReadPacket, nullptr, SeekReadBack)
          : nullptr;
  if (*io == nullptr) {
    // Either allocation may have failed, or the context's. Both frees accept null, so one path
    // covers all three cases.
    av_free(buffer);
    delete reader;
    return AVERROR(ENOMEM);
  }
  (*io)->seekable = AVIO_SEEKABLE_NORMAL;
  return 0;
}

int CloseReadBack(AVFormatContext* /*format*/, AVIOContext* io) {
  delete static_cast<ReadBack*>(io->opaque);
  // Freed through io, since FFmpeg may have replaced the buffer that was first handed over.
  av_freep(&io->buffer);
  avio_context_free(&io);
  return 0;
}

// Whether the file can be read back where it is written.
bool Readable(const OutputFile& file) {
  // A descriptor open only for writing can seek, but pread on it would fail, so O_RDWR is required
  // too.
  const int flags = fcntl(file.fd(), F_GETFL);
  return file.Seekable() && flags >= 0 && (flags & O_ACCMODE) == O_RDWR;
}

}  // namespace

std::string AvErrorText(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return text;
}

VideoContainer::~VideoContainer() {
  // Frees the streams as well but leaves custom I/O alone, so io_ and its buffer are freed
  // separately below.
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
  // Some containers store the codec's headers once, at the front. The encoder must know this
  // before avcodec_open2, which prepares them.
  if (format_->oformat->flags & AVFMT_GLOBALHEADER) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  int error = avcodec_open2(encoder, stream->codec, nullptr);
  if (error < 0) return Fail(std::string("opening ") + stream->codec->name, error);
  error = avcodec_parameters_from_context(stream->stream->codecpar, encoder);
  if (error < 0) return Fail(std::string(what) + " parameters", error);
  return true;
}

bool VideoContainer::Start() {
  if (!file_.Open(path_)) {
    // Set directly, as there is no FFmpeg error code here for Fail to put into words.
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
  // OpenReadBack receives only the format context and finds the file through this pointer.
  format_->opaque = &file_;
  format_->io_open = OpenReadBack;
  format_->io_close2 = CloseReadBack;
  // A file that cannot be read back where it is written is written as one
  // that cannot seek.
  AVDictionary* muxerOptions = nullptr;
  // For MP4, a readable file gets +faststart, which rereads the output, while a pipe gets
  // fragments.
  const NamedOption* options =
      Readable(file_) ? traits_->seekableOptions : traits_->unseekableOptions;
  for (int i = 0; i < 2; ++i) {
    if (options[i].name != nullptr)
      av_dict_set(&muxerOptions, options[i].name, options[i].value, 0);
  }
  const int error = avformat_write_header(format_, &muxerOptions);
  // FFmpeg leaves the options it did not use in the dictionary, so it is freed whether or not the
  // header was written.
  av_dict_free(&muxerOptions);
  if (error < 0) return Fail("the header", error);
  return true;
}

bool VideoContainer::Write(AVPacket* packet, const VideoStream& stream, const char* what) {
  // Encoder and muxer may count time differently: 48000 in units of 1/48000 s becomes 1000 in
  // units of 1/1000 s.
  av_packet_rescale_ts(packet, stream.encoder->time_base, stream.stream->time_base);
  packet->stream_index = stream.stream->index;
  const int error = av_interleaved_write_frame(format_, packet);
  // The muxer has taken the packet's data, even on failure; this frees the emptied packet itself.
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
  // Bytes may still sit in the buffer, and a failed write shows up in io_->error, so both are
  // dealt with before the file gets its name.
  avio_flush(io_);
  if (io_->error < 0) return Fail("writing the file", io_->error);
  return file_.Commit();
}
