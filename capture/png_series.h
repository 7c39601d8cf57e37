// The --png output: DIR/frame-NNNNNN.png for every K-th frame, encoded on
// worker threads and written in frame order.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "capture/frame_pool.h"
#include "capture/options.h"
#include "capture/ordered_work.h"
#include "capture/output.h"

class PngSeries : public CaptureOutput {
 public:
  // `size` 0 x 0 keeps the screen's 320 x 200 indexed pictures.
  PngSeries(std::string dir, uint32_t every, Size size)
      : dir_(std::move(dir)), every_(every), size_(size) {}
  ~PngSeries() override;

  // Creates the directory (and its parents) when missing. False (reported)
  // when it cannot be made. Frames another run left there are counted in a
  // line on stderr, and the run goes on.
  bool Open() override;
  // Hands over the machine's display as the frame, if it is one to keep.
  void AddFrame(const CapturedFrame& frame) override;
  // Waits until every picture is written and named.
  bool Finish(const RunEnd& end) override;
  // Names no more pictures; those named before stay. The folders Open
  // made go when they hold nothing.
  void Fail() override;

 private:
  // Says when the folder already holds frames, from another run.
  void NoteEarlierFrames() const;

  std::string dir_;
  uint32_t every_;
  Size size_;
  std::vector<std::filesystem::path> made_;  // the folders Open made, the deepest first
  std::unique_ptr<OrderedWork> work_;
  FramePool frames_;
  // Set by Fail: the pictures still in flight are not named.
  std::shared_ptr<std::atomic<bool>> abandoned_ = std::make_shared<std::atomic<bool>>(false);
};
