// The --wav output through libsndfile: 16-bit stereo PCM at the card's
// rate, in a WAV file (RF64 when it outgrows WAV's 4 GiB) or, when the name
// ends in .flac, a FLAC file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "capture/output_file.h"

typedef struct sf_private_tag SNDFILE;

class SoundFile {
 public:
  SoundFile() = default;
  ~SoundFile();
  SoundFile(const SoundFile&) = delete;
  SoundFile& operator=(const SoundFile&) = delete;

  // `boundSeconds` is how long the sound can last at most, 0 when the run's
  // end is not known. A WAV that surely fits is a plain WAV file with the
  // 44-byte header; one that may not starts out as RF64 and becomes plain
  // WAV (with a reserved chunk) if it stays under 4 GiB. False (reported)
  // on failure.
  bool Open(const std::string& path, double boundSeconds);
  bool Write(const int16_t* stereo, size_t frames);
  bool Commit();

 private:
  OutputFile file_;
  SNDFILE* sound_ = nullptr;
};
