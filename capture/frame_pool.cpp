#include "capture/frame_pool.h"

#include <new>

#include "platform/host.h"

std::shared_ptr<DisplayRecord> FramePool::CopyOfDisplay() {
  std::unique_ptr<DisplayRecord> copy;
  {
    std::lock_guard<std::mutex> hold(free_->lock);
    if (!free_->copies.empty()) {
      copy = std::move(free_->copies.back());
      free_->copies.pop_back();
    }
  }
  if (copy == nullptr) copy = std::make_unique<DisplayRecord>();
  MachineRecordDisplay(copy.get());
  // The pool outlives every copy: each one holds on to it.
  return std::shared_ptr<DisplayRecord>(copy.release(), [free = free_](DisplayRecord* done) {
    std::unique_ptr<DisplayRecord> back(done);
    std::lock_guard<std::mutex> hold(free->lock);
    try {
      free->copies.push_back(std::move(back));
    } catch (const std::bad_alloc&) {
      // No room to keep it: freed instead.
    }
  });
}
