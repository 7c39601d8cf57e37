// The --wav output through libsndfile: 16-bit stereo PCM at the card's
// rate, in a WAV file (RF64 when it outgrows WAV's 4 GiB) or, when the name
// ends in .flac, a FLAC file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "capture/output.h"
#include "capture/output_file.h"

typedef struct sf_private_tag SNDFILE;

// Loads libsndfile, which the program loads only for a sound file (Open
// does it too), so that a run can find it missing before anything runs.
// Throws LibraryMissing (shared_library.h).
void LoadSoundFileLibrary();

class SoundFile : public CaptureOutput {
 public:
  // `boundSeconds` is how long the sound can last at most, 0 when the run's
  // end is not known. A WAV that surely fits is a plain WAV file with the
  // 44-byte header; one that may not starts out as RF64 and becomes plain
  // WAV (with a reserved chunk) if it stays under 4 GiB.
  SoundFile(std::string path, double boundSeconds)
      : path_(std::move(path)), boundSeconds_(boundSeconds) {}
  ~SoundFile() override;
  SoundFile(const SoundFile&) = delete;
  SoundFile& operator=(const SoundFile&) = delete;

  bool Open() override;
  bool TakesSound() const override { return true; }
  void AddSound(const int16_t* stereo, size_t frames) override;
  bool Finish(const RunEnd& end) override;
  void Fail() override;

 private:
  std::string path_;
  double boundSeconds_;
  OutputFile file_;
  SNDFILE* sound_ = nullptr;
};
