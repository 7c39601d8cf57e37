// Copies of the display handed to worker threads. Their memory is reused
// from frame to frame, so that a copy costs no fresh pages (page faults
// cost more than the copying itself).
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/display_record.h"

class FramePool {
 public:
  // The machine's display and palette as they stand now. The copy goes
  // back to the pool when its last holder lets go, on any thread.
  std::shared_ptr<DisplayRecord> CopyOfDisplay();

 private:
  struct Free {
    std::mutex lock;
    std::vector<std::unique_ptr<DisplayRecord>> copies;
  };
  std::shared_ptr<Free> free_ = std::make_shared<Free>();
};
