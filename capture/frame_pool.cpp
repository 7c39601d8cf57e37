#include "capture/frame_pool.h"

#include <cstring>

std::shared_ptr<FrameCopy> FramePool::CopyOfDisplay() {
  std::unique_ptr<FrameCopy> copy;
  {
    std::lock_guard<std::mutex> hold(free_->lock);
    if (!free_->copies.empty()) {
      copy = std::move(free_->copies.back());
      free_->copies.pop_back();
    }
  }
  if (copy == nullptr) copy = std::make_unique<FrameCopy>();
  std::memcpy(copy->video, machineVideo, kScreenBytes);
  std::memcpy(copy->palette, machinePalette, sizeof copy->palette);
  // The pool outlives every copy: each one holds on to it.
  return std::shared_ptr<FrameCopy>(copy.release(), [free = free_](FrameCopy* done) {
    std::lock_guard<std::mutex> hold(free->lock);
    free->copies.emplace_back(done);
  });
}
