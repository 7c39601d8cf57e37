// The --png output: DIR/frame-NNNNNN.png for every K-th frame, encoded on
// worker threads and written in frame order.
#pragma once

#include <cstdint>
#include <string>

#include "capture/frame_pool.h"
#include "capture/options.h"
#include "capture/ordered_work.h"

class PngSeries {
 public:
  // Creates the directory (and its parents) when missing. `size` 0 x 0
  // keeps the screen's 320 x 200 indexed pictures. False (reported) when
  // the directory cannot be made.
  bool Open(const std::string& dir, uint32_t every, Size size, OrderedWork* work);

  // Hands over the machine's display as frame `frame`, if it is one to keep.
  void Add(uint32_t frame);

 private:
  std::string dir_;
  uint32_t every_ = 1;
  Size size_;
  OrderedWork* work_ = nullptr;
  FramePool frames_;
};
