// The .gif preview: every second frame handed over (the first, the third,
// ...), each with its own 256-colour table that is the frame's palette, so
// the colours are exactly the display's. Browsers show GIF delays of 2
// hundredths or more as given, so each frame lasts until the next one kept
// (2 or 3 hundredths, 70.086 / 2 frames a second on average), the last one
// to the run's end; the file loops.
//
// 320 x 200 as the screen holds it (the pixels are 5:6 there), or at the
// size asked for with the picture 4:3 in its middle, each pixel taken
// whole (the nearest), the rest in colour 0, the border's colour.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "capture/options.h"
#include "capture/output.h"
#include "capture/output_file.h"
#include "platform/display_record.h"

struct GifFileType;

class GifWriter : public CaptureOutput {
 public:
  // 0 x 0: the screen's own 320 x 200.
  GifWriter(std::string path, Size size);
  ~GifWriter() override;
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;

  bool Open() override;
  void AddFrame(const CapturedFrame& frame) override;
  bool Finish(const RunEnd& end) override;
  void Fail() override;

  // Hundredths of a second at a tick, to the nearest: the delays are the
  // differences, so that they add up to the time shown.
  static int64_t Hundredths(int64_t tick);

 private:
  bool WritePending(int64_t untilTick);
  bool Close();

  std::string path_;
  int width_, height_;
  OutputFile file_;
  GifFileType* gif_ = nullptr;
  bool failed_ = false;
  uint64_t handed_ = 0;  // frames handed over so far
  // The frame kept last, written once its delay is known.
  bool pending_ = false;
  int64_t pendingTick_ = 0;
  std::vector<uint8_t> pixels_;          // indices, width x height
  uint8_t palette_[kPaletteBytes] = {};  // 8-bit components
  std::vector<int> sourceX_, sourceY_;   // the screen pixel of each column and row, -1 none
};
