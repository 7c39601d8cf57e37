// A one-line progress bar on standard error, only when a person watches:
// the frame, the rate of the whole capture (intro and writing together)
// and, when the run's end is known, the share done and the time left.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

// The bar's text after `seconds` of capturing, up to `frame` of `total`
// (0: the end is not known).
std::string ProgressLine(uint32_t frame, uint32_t total, double seconds);

class Progress {
 public:
  // Shown only when `out` is a terminal.
  Progress(uint32_t total, FILE* out);
  // Redraws at most ten times a second.
  void Update(uint32_t frame);
  // Clears the bar.
  void Finish();

 private:
  using Clock = std::chrono::steady_clock;
  uint32_t total_;
  FILE* out_;
  bool shown_;
  Clock::time_point start_;
  Clock::time_point nextDraw_;
};
