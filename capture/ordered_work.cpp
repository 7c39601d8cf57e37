#include "capture/ordered_work.h"

#include <algorithm>

OrderedWork::OrderedWork(unsigned workers, size_t inFlight)
    : inFlight_(std::max<size_t>(inFlight, 1)) {
  for (unsigned i = 0; i < std::max(workers, 1u); ++i) workers_.emplace_back([this] { Work(); });
  finisher_ = std::thread([this] { FinishInOrder(); });
}

OrderedWork::~OrderedWork() {
  Drain();
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  finisher_.join();
}

void OrderedWork::Submit(std::function<void()> prepare, std::function<void()> finish) {
  auto job = std::make_shared<Job>();
  job->prepare = std::move(prepare);
  job->finish = std::move(finish);
  if (!job->prepare) job->taken = job->prepared = true;
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait(hold, [this] { return jobs_.size() < inFlight_; });
  jobs_.push_back(std::move(job));
  hold.unlock();
  changed_.notify_all();
}

void OrderedWork::Drain() {
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait(hold, [this] { return jobs_.empty(); });
}

unsigned OrderedWork::DefaultWorkers(unsigned limit) {
  return std::clamp(std::thread::hardware_concurrency(), 1u, std::max(limit, 1u));
}

void OrderedWork::Work() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    std::shared_ptr<Job> job;
    changed_.wait(hold, [&] {
      if (stopping_) return true;
      for (const auto& candidate : jobs_) {
        if (!candidate->taken) {
          job = candidate;
          return true;
        }
      }
      return false;
    });
    if (job == nullptr) return;  // stopping, and nothing is left to take
    job->taken = true;
    hold.unlock();
    job->prepare();
    hold.lock();
    job->prepared = true;
    changed_.notify_all();
  }
}

void OrderedWork::FinishInOrder() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    changed_.wait(hold,
                  [this] { return stopping_ || (!jobs_.empty() && jobs_.front()->prepared); });
    if (jobs_.empty() || !jobs_.front()->prepared) return;  // stopping: Drain emptied it first
    std::shared_ptr<Job> job = jobs_.front();
    hold.unlock();
    job->finish();
    hold.lock();
    jobs_.pop_front();
    changed_.notify_all();
  }
}
