/*
 * Turns a frame count and elapsed seconds into one line of text and redraws it in place on a
 * terminal. The clock starts at construction, so the rate is an average since then, not the
 * current speed.
 */
#include "capture/progress.h"

#include <unistd.h>

#include <algorithm>

std::string ProgressLine(uint32_t frame, uint32_t total, double seconds) {
  char text[160];
  const double rate = seconds > 0 ? frame / seconds : 0.0;
  if (total == 0) {
    std::snprintf(text, sizeof text, "frame %u  %.0f frames/s", frame, rate);
    return text;
  }
  constexpr int kWidth = 30;
  const double share = std::min(1.0, static_cast<double>(frame) / total);
  // Rounds down: 299 of 300 frames give 29 marks of 30, so the bar is full only at the end.
  const int filled = static_cast<int>(share * kWidth);
  const std::string bar = std::string(static_cast<size_t>(filled), '#') +
                          std::string(static_cast<size_t>(kWidth - filled), '-');
  if (rate > 0) {
    // The subtraction is unsigned and would wrap once frame passes total. With 300 of 1200 frames
    // at 150 a second, 6.0 s are left.
    const double left = (total > frame ? total - frame : 0) / rate;
    std::snprintf(text, sizeof text, "[%s] %3.0f%%  frame %u of %u  %.0f frames/s  %.1f s left",
                  bar.c_str(), share * 100, frame, total, rate, left);
  } else {
    std::snprintf(text, sizeof text, "[%s] %3.0f%%  frame %u of %u", bar.c_str(), share * 100,
                  frame, total);
  }
  return text;
}

Progress::Progress(uint32_t total, FILE* out)
    : total_(total),
      out_(out),
      shown_(isatty(fileno(out)) != 0),
      start_(Clock::now()),
      nextDraw_(start_) {}

void Progress::Update(uint32_t frame) {
  if (!shown_) return;
  const Clock::time_point now = Clock::now();
  if (now < nextDraw_) return;
  // Counted from now, so a long pause brings no burst of redraws.
  nextDraw_ = now + std::chrono::milliseconds(100);
  const double seconds = std::chrono::duration<double>(now - start_).count();
  std::fprintf(out_, "\r%s\033[K", ProgressLine(frame, total_, seconds).c_str());
  std::fflush(out_);
}

void Progress::Finish() {
  if (shown_) std::fputs("\r\033[K", out_);
}
