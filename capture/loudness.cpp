#include "capture/loudness.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "platform/host.h"

namespace {

// Rounding to 16 bits after the gain moves a peak by well under this.
constexpr double kRoundingMarginDb = 0.05;

}  // namespace

struct LoudnessMeter::State {
  ebur128_state* meter = nullptr;
  ~State() {
    if (meter != nullptr) ebur128_destroy(&meter);
  }
};

LoudnessMeter::LoudnessMeter() : state_(std::make_unique<State>()) {
  state_->meter =
      ebur128_init(kMusicChannels, kMusicSampleRate, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
  if (state_->meter == nullptr) throw std::bad_alloc();
}

LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::Add(const int16_t* stereo, size_t frames) {
  if (ebur128_add_frames_short(state_->meter, stereo, frames) != EBUR128_SUCCESS) {
    throw std::bad_alloc();  // its only failure is memory
  }
}

LoudnessFigures LoudnessMeter::Figures() const {
  LoudnessFigures figures;
  figures.integrated = -std::numeric_limits<double>::infinity();
  double loudness = 0;
  if (ebur128_loudness_global(state_->meter, &loudness) == EBUR128_SUCCESS) {
    figures.integrated = loudness;
  }
  double peak = 0;
  for (unsigned channel = 0; channel < kMusicChannels; ++channel) {
    double channelPeak = 0;
    if (ebur128_true_peak(state_->meter, channel, &channelPeak) == EBUR128_SUCCESS) {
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
  return std::min(toTarget, toPeakLimit);
}

void ApplyGain(const int16_t* in, int16_t* out, size_t samples, double gainDb) {
  const double factor = std::pow(10.0, gainDb / 20.0);
  for (size_t i = 0; i < samples; ++i) {
    const double scaled = std::nearbyint(in[i] * factor);
    out[i] = static_cast<int16_t>(std::clamp(scaled, -32768.0, 32767.0));
  }
}
