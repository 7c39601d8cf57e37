// The .webp preview: an animated WebP (libwebp's encoder and muxer) of
// every second frame handed over, as the other previews, each scaled with
// crisp pixels to a 4:3 picture (640 x 480 unless told) and encoded lossy
// on its own on a worker thread. Each frame lasts until the next one kept,
// in whole milliseconds that add up to the time shown; the last one to the
// run's end. The file loops; it is assembled and written at the end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "capture/options.h"
#include "capture/output.h"

class WebpWriter : public CaptureOutput {
 public:
  // 0 x 0: 640 x 480.
  WebpWriter(std::string path, Size size);
  ~WebpWriter() override;
  WebpWriter(const WebpWriter&) = delete;
  WebpWriter& operator=(const WebpWriter&) = delete;

  bool Open() override;
  void AddFrame(const CapturedFrame& frame) override;
  bool Finish(const RunEnd& end) override;
  void Fail() override;

  // Milliseconds at a tick, to the nearest.
  static int64_t Milliseconds(int64_t tick);

 private:
  struct State;
  std::unique_ptr<State> state_;
};
