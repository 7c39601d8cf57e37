// Work done in parallel and finished in order: each job's first half runs
// on any of a few worker threads, its second half on one finishing thread,
// strictly in the order the jobs were given. Encoding pictures in parallel
// while their files and packets still come out one by one, as a single
// thread would write them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class OrderedWork {
 public:
  // At most `inFlight` jobs wait or run at once; Submit blocks beyond that,
  // so memory stays flat however fast jobs come.
  // When fewer worker threads can be started than asked for, it makes do
  // with those; when not even one (or the finishing thread) can, it throws.
  // A job that throws is reported as the capture's failure (failure.h) and
  // not finished.
  OrderedWork(unsigned workers, size_t inFlight);
  ~OrderedWork();  // finishes every job given, then stops the threads
  OrderedWork(const OrderedWork&) = delete;
  OrderedWork& operator=(const OrderedWork&) = delete;

  // `prepare` (may be empty) runs on a worker, then `finish` on the
  // finishing thread after every job given before it has finished.
  void Submit(std::function<void()> prepare, std::function<void()> finish);

  // Waits until every job given so far has finished.
  void Drain();

  // Worker threads for this machine: one a core, within [1, limit].
  static unsigned DefaultWorkers(unsigned limit);

 private:
  struct Job {
    std::function<void()> prepare, finish;
    bool prepared = false;
    bool failed = false;  // its first half threw
  };
  void Stop();  // stops and joins the threads there are
  void Work();
  void FinishInOrder();

  std::mutex lock_;
  std::condition_variable toPrepare_;            // a job waits for a worker, or stopping
  std::condition_variable toFinish_;             // the oldest job is prepared, or stopping
  std::condition_variable room_;                 // a job has finished
  std::deque<std::shared_ptr<Job>> jobs_;        // in the order given, until finished
  std::deque<std::shared_ptr<Job>> unprepared_;  // not yet taken by a worker
  size_t inFlight_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
  std::thread finisher_;
};
