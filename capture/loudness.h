// The --loudness option's measure and gain: the run's sound measured as
// EBU R 128 does (integrated loudness, true peak, through libebur128),
// then one gain for the whole run that brings it to the loudness asked
// for, or lower where the true peak would pass -1 dBTP.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct LoudnessFigures {
  double integrated = 0;  // LUFS; -inf for silence
  double truePeak = 0;    // dBTP; -inf for silence
  double seconds = 0;     // the sound measured
};

// The shortest sound that has an integrated loudness: one of the
// measure's 400-ms blocks.
constexpr double kShortestMeasured = 0.4;

class LoudnessMeter {
 public:
  LoudnessMeter();  // throws std::bad_alloc when libebur128 cannot start
  ~LoudnessMeter();
  LoudnessMeter(const LoudnessMeter&) = delete;
  LoudnessMeter& operator=(const LoudnessMeter&) = delete;

  // Interleaved stereo at the card's rate.
  void Add(const int16_t* stereo, size_t frames);
  LoudnessFigures Figures() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
  uint64_t frames_ = 0;  // the sound added so far
};

// The highest true peak a gain may leave, in dBTP.
constexpr double kTruePeakLimit = -1.0;

// The gain in dB that brings `figures` to `target` LUFS, kept low enough
// that the true peak stays at most kTruePeakLimit; 0 for silence.
double LoudnessGain(const LoudnessFigures& figures, double target);

// The line (without the program's name) that reports the measure and the
// gain for `target`: the loudness the gain reaches, and where the true
// peak's limit holds it below the target; no gain for a sound too short
// to measure or silent.
std::string LoudnessReport(const LoudnessFigures& figures, double target);

// Applies a gain in dB to 16-bit samples, rounded to the nearest and
// kept in range.
void ApplyGain(const int16_t* in, int16_t* out, size_t samples, double gainDb);
