/*
 * Each job lives in up to two queues guarded by one lock. Submit appends it to jobs_ and, if it
 * has a first half, to unprepared_ as well; a worker takes it from there and marks it prepared,
 * while the finishing thread waits for the front of jobs_ to be so marked. Both halves run with
 * the lock released.
 */
#include "capture/ordered_work.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>
#include <system_error>

#include "capture/failure.h"

OrderedWork::OrderedWork(unsigned workers, size_t inFlight)
    : inFlight_(std::max<size_t>(inFlight, 1)) {
  try {
    workers_.reserve(std::max(workers, 1u));
    finisher_ = std::thread([this] { FinishInOrder(); });
    // As many workers as can be had, at least one.
    for (unsigned i = 0; i < std::max(workers, 1u); ++i) {
      try {
        workers_.emplace_back([this] { Work(); });
      } catch (const std::exception&) {
        if (workers_.empty()) throw;
        break;
      }
    }
  } catch (const std::system_error& error) {
    // The destructor does not run for a constructor that throws, and destroying a joinable
    // std::thread ends the program, so the threads already started are joined here.
    Stop();
    throw std::runtime_error(std::string("cannot start a thread: ") + error.what());
  } catch (...) {
    Stop();
    throw;
  }
}

OrderedWork::~OrderedWork() {
  // Must come before Stop: once stopping_ is set, the finishing thread leaves as soon as the front
  // job is unprepared, dropping the rest.
  Drain();
  Stop();
}

void OrderedWork::Stop() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
  }
  toPrepare_.notify_all();
  toFinish_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  if (finisher_.joinable()) finisher_.join();
}

void OrderedWork::Submit(std::function<void()> prepare, std::function<void()> finish) {
  auto job = std::make_shared<Job>();
  job->prepare = std::move(prepare);
  job->finish = std::move(finish);
  job->prepared = !job->prepare;
  std::unique_lock<std::mutex> hold(lock_);
  room_.wait(hold, [this] { return jobs_.size() < inFlight_; });
  jobs_.push_back(job);
  const bool first = jobs_.size() == 1;
  const bool needsWorker = !job->prepared;
  if (needsWorker) unprepared_.push_back(std::move(job));
  hold.unlock();
  if (needsWorker) {
    toPrepare_.notify_one();
  } else if (first) {
    toFinish_.notify_one();
  }
}

void OrderedWork::Drain() {
  std::unique_lock<std::mutex> hold(lock_);
  room_.wait(hold, [this] { return jobs_.empty(); });
}

unsigned OrderedWork::DefaultWorkers(unsigned limit) {
  // hardware_concurrency may give 0, which becomes 1; with a limit of 16, 32 cores give 16.
  return std::clamp(std::thread::hardware_concurrency(), 1u, std::max(limit, 1u));
}

void OrderedWork::Work() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    toPrepare_.wait(hold, [this] { return stopping_ || !unprepared_.empty(); });
    if (unprepared_.empty()) return;  // stopping, and nothing is left to take
    std::shared_ptr<Job> job = std::move(unprepared_.front());
    unprepared_.pop_front();
    hold.unlock();
    try {
      job->prepare();
    } catch (...) {
      // Reported, and the capture stops; the job is not finished.
      ReportUnexpected(std::current_exception());
      job->failed = true;
    }
    hold.lock();
    job->prepared = true;
    // If job 2 is ready before job 1, nobody is woken: the finishing thread finds it prepared
    // after removing job 1.
    if (job == jobs_.front()) toFinish_.notify_one();
  }
}

void OrderedWork::FinishInOrder() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    toFinish_.wait(hold,
                   [this] { return stopping_ || (!jobs_.empty() && jobs_.front()->prepared); });
    if (jobs_.empty() || !jobs_.front()->prepared) return;  // stopping: Drain emptied it first
    std::shared_ptr<Job> job = jobs_.front();
    hold.unlock();
    if (!job->failed) {
      try {
        job->finish();
      } catch (...) {
        ReportUnexpected(std::current_exception());
      }
    }
    hold.lock();
    // Removed only after its second half, so that an empty jobs_ means finished to Drain.
    jobs_.pop_front();
    room_.notify_all();
  }
}
