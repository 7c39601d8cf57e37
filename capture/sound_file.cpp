#include "capture/sound_file.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

#include "capture/failure.h"
#include "platform/host.h"

namespace {

// A plain WAV file's sizes are 32-bit; this leaves room for the header.
constexpr double kWavLimitBytes = 4294967295.0 - 64.0;

bool IsFlacName(std::string path) {
  std::transform(path.begin(), path.end(), path.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return path.size() >= 5 && path.compare(path.size() - 5, 5, ".flac") == 0;
}

// What went wrong in libsndfile, in the system's words when a write
// beneath it failed (a full disk reads the same whatever the format), else
// in the library's.
std::string SoundError(int systemError, const char* libraryWords) {
  switch (systemError) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EIO:
      return std::strerror(systemError);
    default:
      return libraryWords;
  }
}

}  // namespace

SoundFile::~SoundFile() {
  if (sound_ != nullptr) sf_close(sound_);
}

bool SoundFile::Open() {
  if (!file_.Open(path_)) return false;
  SF_INFO info{};
  info.samplerate = kMusicSampleRate;
  info.channels = kMusicChannels;
  const double bytesPerSecond = kMusicSampleRate * kMusicChannels * 2.0;
  const bool fitsWav = boundSeconds_ > 0 && boundSeconds_ * bytesPerSecond < kWavLimitBytes;
  info.format = IsFlacName(path_) ? SF_FORMAT_FLAC : fitsWav ? SF_FORMAT_WAV : SF_FORMAT_RF64;
  info.format |= SF_FORMAT_PCM_16;
  errno = 0;
  sound_ = sf_open_fd(file_.fd(), SFM_WRITE, &info, SF_FALSE);
  if (sound_ == nullptr) {
    ReportWriteFailure(path_, SoundError(errno, sf_strerror(nullptr)));
    file_.Abandon();
    return false;
  }
  if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RF64) {
    sf_command(sound_, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
  }
  return true;
}

void SoundFile::AddSound(const int16_t* stereo, size_t frames) {
  const auto count = static_cast<sf_count_t>(frames);
  errno = 0;
  if (sf_writef_short(sound_, stereo, count) != count) {
    ReportWriteFailure(file_.path(), SoundError(errno, sf_strerror(sound_)));
  }
}

void SoundFile::Fail() {
  if (sound_ != nullptr) sf_close(sound_);
  sound_ = nullptr;
  file_.Abandon();
}

bool SoundFile::Finish(const RunEnd& /*end*/) {
  errno = 0;
  const int result = sf_close(sound_);
  const int systemError = errno;
  sound_ = nullptr;
  if (result != 0) {
    ReportWriteFailure(file_.path(), SoundError(systemError, sf_error_number(result)));
    file_.Abandon();
    return false;
  }
  return file_.Commit();
}
