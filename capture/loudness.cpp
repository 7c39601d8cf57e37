/*
 * Measures 16-bit stereo sound through libebur128 and works out, reports and applies one gain for
 * all of it. A LoudnessMeter takes the sound in pieces through Add, and Figures then reads the
 * totals. LoudnessGain turns those figures into decibels, and LoudnessReport calls it again, so
 * that the line printed agrees with the gain used. ApplyGain keeps no state, so sound can be
 * scaled piece by piece with the same gain.
 */
#include "capture/loudness.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>

#include "capture/shared_library.h"
#include "platform/host.h"

namespace {

// Rounding to 16 bits after the gain moves a peak by well under this.
constexpr double kRoundingMarginDb = 0.05;

// libebur128's functions, from the library loaded when the first meter
// starts (see shared_library.h).
struct Ebur128 {
  // Library() fills these by position, so their order has to match its list.
  decltype(&ebur128_init) init;
  decltype(&ebur128_destroy) destroy;
  decltype(&ebur128_add_frames_short) add_frames_short;
  decltype(&ebur128_loudness_global) loudness_global;
  decltype(&ebur128_true_peak) true_peak;
};

// Throws LibraryMissing when the library cannot be had; tries again on the
// next call.
const Ebur128& Library() {
  // Filled once and shared by the meters. A throw leaves it unset, which is why a later call can
  // try again.
  static const Ebur128 library = [] {
    const char* soname = NOVARIS_LOUDNESS_SONAME;
    void* handle = LoadSharedLibrary(soname, "--loudness");
    // Named only in unevaluated contexts: the program does not link them.
    return Ebur128{
        SharedLibraryFunctionAs<decltype(ebur128_init)>(handle, soname, "ebur128_init"),
        SharedLibraryFunctionAs<decltype(ebur128_destroy)>(handle, soname, "ebur128_destroy"),
        SharedLibraryFunctionAs<decltype(ebur128_add_frames_short)>(handle, soname,
                                                                    "ebur128_add_frames_short"),
        SharedLibraryFunctionAs<decltype(ebur128_loudness_global)>(handle, soname,
                                                                   "ebur128_loudness_global"),
        SharedLibraryFunctionAs<decltype(ebur128_true_peak)>(handle, soname, "ebur128_true_peak")};
  }();
  return library;
}

}  // namespace

// Owns the libebur128 state and keeps its type out of the header.
struct LoudnessMeter::State {
  ebur128_state* meter = nullptr;
  ~State() {
    // The null check also keeps Library(), which can throw, from being called in a destructor when
    // the constructor never got a meter.
    if (meter != nullptr) Library().destroy(&meter);
  }
};

LoudnessMeter::LoudnessMeter() : state_(std::make_unique<State>()) {
  state_->meter =
      Library().init(kMusicChannels, kMusicSampleRate, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
  if (state_->meter == nullptr) throw std::bad_alloc();
}

// Defined here because unique_ptr can delete a State only where the type is complete.
LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::Add(const int16_t* stereo, size_t frames) {
  // A frame is one left and right pair, so the seconds come from frames_ divided by the rate
  // alone.
  frames_ += frames;
  if (Library().add_frames_short(state_->meter, stereo, frames) != EBUR128_SUCCESS) {
    throw std::bad_alloc();  // its only failure is memory
  }
}

LoudnessFigures LoudnessMeter::Figures() const {
  LoudnessFigures figures;
  figures.seconds = static_cast<double>(frames_) / kMusicSampleRate;
  // Stays at minus infinity when the library gives no loudness, which the functions below take as
  // nothing to measure.
  figures.integrated = -std::numeric_limits<double>::infinity();
  double loudness = 0;
  if (Library().loudness_global(state_->meter, &loudness) == EBUR128_SUCCESS) {
    figures.integrated = loudness;
  }
  double peak = 0;
  for (unsigned channel = 0; channel < kMusicChannels; ++channel) {
    double channelPeak = 0;
    if (Library().true_peak(state_->meter, channel, &channelPeak) == EBUR128_SUCCESS) {
      // The louder channel decides. The peak is linear here, with 1.0 as full scale: 0.5 becomes
      // about -6 dBTP below, and 0 is set apart because it has no finite logarithm.
      peak = std::max(peak, channelPeak);
    }
  }
  figures.truePeak = peak > 0 ? 20.0 * std::log10(peak) : -std::numeric_limits<double>::infinity();
  return figures;
}

double LoudnessGain(const LoudnessFigures& figures, double target) {
  if (!std::isfinite(figures.integrated) || !std::isfinite(figures.truePeak)) return 0;
  const double toTarget = target - figures.integrated;
  const double toPeakLimit = kTruePeakLimit - kRoundingMarginDb - figures.truePeak;
  // At -20 LUFS with a peak of -3 dBTP, a target of -14 asks for +6 dB, but the peak allows -1 -
  // 0.05 + 3 = 1.95 dB, which wins. With a peak already at +0.5 the limit is -1.55 dB, so the
  // sound is turned down even if the target is louder.
  return std::min(toTarget, toPeakLimit);
}

std::string LoudnessReport(const LoudnessFigures& figures, double target) {
  char line[256];
  // Checked before silence, since a sound this short has no integrated loudness even when it is
  // loud.
  if (!std::isfinite(figures.integrated) && figures.seconds < kShortestMeasured) {
    std::snprintf(line, sizeof line,
                  "the sound is too short to measure (%.2f s; its loudness takes %.1f s): no gain",
                  figures.seconds, kShortestMeasured);
    return line;
  }
  if (!std::isfinite(figures.integrated) || !std::isfinite(figures.truePeak)) {
    return "the sound is silent: no gain";
  }
  const double gain = LoudnessGain(figures, target);
  const int measured =
      std::snprintf(line, sizeof line, "the sound measures %.1f LUFS, true peak %.1f dBTP; ",
                    figures.integrated, figures.truePeak);
  // snprintf gives a negative number on an error; the second part then starts at the front of the
  // line.
  const size_t at = static_cast<size_t>(std::max(measured, 0));
  // LoudnessGain computes this same difference, so the two are exactly equal unless the peak's
  // limit was the smaller.
  if (gain < target - figures.integrated) {
    std::snprintf(line + at, sizeof line - at,
                  "gain %+.2f dB, to %.1f LUFS: the true peak's limit of %.0f dBTP holds it below "
                  "%.1f LUFS",
                  gain, figures.integrated + gain, kTruePeakLimit, target);
  } else {
    std::snprintf(line + at, sizeof line - at, "gain %+.2f dB for %.1f LUFS", gain, target);
  }
  return line;
}

void ApplyGain(const int16_t* in, int16_t* out, size_t samples, double gainDb) {
  // Decibels of amplitude, hence 20: +6 dB is a factor of about 1.995.
  const double factor = std::pow(10.0, gainDb / 20.0);
  for (size_t i = 0; i < samples; ++i) {
    const double scaled = std::nearbyint(in[i] * factor);
    // Clamped while still a double, because converting a value outside 16 bits is undefined. At +6
    // dB a sample of 20000 would be 39905 and becomes 32767.
    out[i] = static_cast<int16_t>(std::clamp(scaled, -32768.0, 32767.0));
  }
}
