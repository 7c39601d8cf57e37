// The capture's work pool: jobs prepared in parallel, finished in the order
// given, with a bound on how many wait.
#include "capture/ordered_work.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(OrderedWork, FinishesInTheOrderGivenWhateverThePreparingTakes) {
  std::vector<int> finished;
  std::atomic<int> preparing{0}, most{0};
  {
    OrderedWork work(4, 6);
    std::mt19937 random(7);
    for (int i = 0; i < 200; ++i) {
      const int pause = static_cast<int>(random() % 300);
      work.Submit(
          [&, pause] {
            const int now = ++preparing;
            for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
            }
            std::this_thread::sleep_for(std::chrono::microseconds(pause));
            --preparing;
          },
          [&finished, i] { finished.push_back(i); });
    }
  }  // the destructor finishes everything
  ASSERT_EQ(finished.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(finished[static_cast<size_t>(i)], i);
  EXPECT_LE(most.load(), 4);  // never more at once than there are workers
  EXPECT_GE(most.load(), 2);  // and really in parallel
}

TEST(OrderedWork, HoldsNoMoreJobsThanAllowed) {
  std::atomic<int> waiting{0}, most{0};
  OrderedWork work(2, 3);
  for (int i = 0; i < 50; ++i) {
    const int now = ++waiting;
    for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
    }
    work.Submit([] { std::this_thread::sleep_for(std::chrono::microseconds(200)); },
                [&waiting] { --waiting; });
  }
  work.Drain();
  EXPECT_EQ(waiting.load(), 0);
  EXPECT_LE(most.load(), 4);  // three held, one being handed in
}

TEST(OrderedWork, JobsWithoutPreparingKeepTheirPlace) {
  std::string order;
  {
    OrderedWork work(3, 8);
    for (char c : std::string("abcdefghij")) {
      if (c % 2 == 0) {
        work.Submit(nullptr, [&order, c] { order += c; });
      } else {
        work.Submit([] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); },
                    [&order, c] { order += c; });
      }
    }
  }
  EXPECT_EQ(order, "abcdefghij");
}

}  // namespace
