#include "capture/sound_file.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

#include "capture/failure.h"
#include "capture/shared_library.h"
#include "platform/host.h"

namespace {

// A plain WAV file's sizes are 32-bit; this leaves room for the header.
constexpr double kWavLimitBytes = 4294967295.0 - 64.0;

bool IsFlacName(std::string path) {
  std::transform(path.begin(), path.end(), path.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // The length test comes first, since size() - 5 would wrap on a shorter name.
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

// libsndfile's functions, from the library loaded when the first sound
// file opens (see shared_library.h).
struct Sndfile {
  decltype(&sf_open_fd) open_fd;
  decltype(&sf_command) command;
  decltype(&sf_writef_short) writef_short;
  decltype(&sf_close) close;
  decltype(&sf_strerror) strerror;
  decltype(&sf_error_number) error_number;
};

// Throws LibraryMissing when the library cannot be had; tries again on the
// next call.
const Sndfile& Library() {
  static const Sndfile library = [] {
    const char* soname = NOVARIS_SNDFILE_SONAME;
    void* handle = LoadSharedLibrary(soname, "--wav");
    // Named only in unevaluated contexts: the program does not link them.
    return Sndfile{
        SharedLibraryFunctionAs<decltype(sf_open_fd)>(handle, soname, "sf_open_fd"),
        SharedLibraryFunctionAs<decltype(sf_command)>(handle, soname, "sf_command"),
        SharedLibraryFunctionAs<decltype(sf_writef_short)>(handle, soname, "sf_writef_short"),
        SharedLibraryFunctionAs<decltype(sf_close)>(handle, soname, "sf_close"),
        SharedLibraryFunctionAs<decltype(sf_strerror)>(handle, soname, "sf_strerror"),
        SharedLibraryFunctionAs<decltype(sf_error_number)>(handle, soname, "sf_error_number")};
  }();
  return library;
}

}  // namespace

void LoadSoundFileLibrary() { Library(); }

SoundFile::~SoundFile() {
  if (sound_ != nullptr) Library().close(sound_);
}

bool SoundFile::Open() {
  const Sndfile& sndfile = Library();  // before the file, which a failure then never makes
  if (!file_.Open(path_)) return false;
  SF_INFO info{};
  info.samplerate = kMusicSampleRate;
  info.channels = kMusicChannels;
  const double bytesPerSecond = kMusicSampleRate * kMusicChannels * 2.0;
  const bool fitsWav = boundSeconds_ > 0 && boundSeconds_ * bytesPerSecond < kWavLimitBytes;
  info.format = IsFlacName(path_) ? SF_FORMAT_FLAC : fitsWav ? SF_FORMAT_WAV : SF_FORMAT_RF64;
  info.format |= SF_FORMAT_PCM_16;
  errno = 0;
  sound_ = sndfile.open_fd(file_.fd(), SFM_WRITE, &info, SF_FALSE);
  if (sound_ == nullptr) {
    ReportWriteFailure(path_, SoundError(errno, sndfile.strerror(nullptr)));
    file_.Abandon();
    return false;
  }
  if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RF64) {
    sndfile.command(sound_, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
  }
  return true;
}

void SoundFile::AddSound(const int16_t* stereo, size_t frames) {
  const auto count = static_cast<sf_count_t>(frames);
  errno = 0;
  if (Library().writef_short(sound_, stereo, count) != count) {
    ReportWriteFailure(file_.path(), SoundError(errno, Library().strerror(sound_)));
  }
}

void SoundFile::Fail() {
  if (sound_ != nullptr) Library().close(sound_);
  sound_ = nullptr;
  file_.Abandon();
}

bool SoundFile::Finish(const RunEnd& /*end*/) {
  errno = 0;
  const int result = Library().close(sound_);
  const int systemError = errno;
  sound_ = nullptr;
  if (result != 0) {
    ReportWriteFailure(file_.path(), SoundError(systemError, Library().error_number(result)));
    file_.Abandon();
    return false;
  }
  return file_.Commit();
}
